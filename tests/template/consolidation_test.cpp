// SPDX-License-Identifier: Apache-2.0
// Consolidation of three impressions, the record steps: the preference of a
// merged record and the merge of one record into another at its score
// threshold (the whole consolidation: consolidate_enrollment_test.cpp; the
// list-level merge: merge_minutiae_test.cpp).
#include "consolidation_test_fixture.h"

namespace quorvane {
namespace {

// ---------------------------------------------------------------- PreferMerged

Record RecordWithQualities(int n, int qualitySum) {
    MinutiaList list{};
    uint8_t quality[kMaxMinutiae] = {};
    for (int i = 0; i < n; ++i) {
        // Each minutia gets a different position, so none repeats another. The caller must keep n
        // within kMaxMinutiae, as nothing here checks it.
        list.minutiae[list.count++] = M(10 * i, 5 * i, i, 1);
        // Hands out the sum from the front, at most 15 to each minutia: 80 over ten gives five
        // times 15, then 5, then four zeros. A sum above 15 * n cannot be reached and would
        // silently come out smaller.
        const int q = qualitySum - 15 * i;
        quality[i] = static_cast<uint8_t>(q > 15 ? 15 : q < 0 ? 0 : q);
    }
    Record r{};
    EXPECT_EQ(EncodeRecord(list, quality, r.data()), FeatureResult::kOk);
    return r;
}

// Either condition is enough by itself, which is why nine minutiae can replace ten. The old record
// is always 10 minutiae with sum 80, so 84 is the last sum that loses and 85 the first that wins.
TEST(PreferMerged, MoreMinutiaeOrANibbleSumLargerByMoreThanFour) {
    struct Case {
        int oldCount, oldSum, mergedCount, mergedSum;
        bool preferred;
    } cases[] = {
        {10, 80, 11, 0, true},    // more minutiae
        {10, 80, 10, 84, false},  // larger by exactly 4
        {10, 80, 10, 85, true},   // by 5
        {10, 80, 9, 85, true},    // fewer minutiae but a larger sum
        {10, 80, 9, 84, false},
        {10, 80, 10, 80, false},
    };
    for (const Case& c : cases) {
        const Record old = RecordWithQualities(c.oldCount, c.oldSum);
        const Record merged = RecordWithQualities(c.mergedCount, c.mergedSum);
        EXPECT_EQ(PreferMerged(old.data(), merged.data()), c.preferred)
            << c.oldCount << "/" << c.oldSum << " against " << c.mergedCount << "/" << c.mergedSum;
    }
}

TEST(PreferMerged, ReadsNoFurtherThanTheRecordForAnyCountByte) {
    // The buffers are heap blocks of exactly the record size, so a sanitizer build reports a read
    // past their end. A walk that believed the count of 255 would go on to byte 4 + 6 * 255 =
    // 1534.
    std::vector<uint8_t> old(kRecordSize, 0xFF), merged(kRecordSize, 0xFF);
    old[3] = 255;
    merged[3] = 255;
    // Both records are identical, so neither the count nor the sum can favor the merged one.
    EXPECT_FALSE(PreferMerged(old.data(), merged.data()));
}

// ---------------------------------------------------------------- MergeRecords

TEST(MergeRecords, MergesFromScore220On) {
    auto area = NewArea();
    // The pairs lie on either side of kMergeScore: the first must change the target, the second
    // must leave it alone.
    for (const ScoredPair& p : {kScore220, kScore219}) {
        const Record source = ImpressionRecord(p.a), target0 = ImpressionRecord(p.b);
        ASSERT_EQ(Score(*area, source, target0), p.score) << "the fixture no longer scores " << p.score;
        Record target = target0;
        const Record source0 = source;
        // The score comes back whether or not a merge was made, so a caller has to compare it with
        // kMergeScore to know.
        EXPECT_EQ(MergeRecords(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, source.data(), target.data()), p.score);
        EXPECT_EQ(source, source0);
        if (p.score < kMergeScore) {
            EXPECT_EQ(target, target0);
            continue;
        }
        EXPECT_NE(target, target0);
        MinutiaList list;
        uint8_t quality[kMaxMinutiae];
        ASSERT_EQ(DecodeRecord(target.data(), list, quality), FeatureResult::kOk);
        int confirmed = 0;
        for (int i = 0; i < list.count; ++i) {
            confirmed += quality[i] >= 11;
            // A merged record may hold only certain quality values; 2, 3, 5, 9 and 10 must not
            // turn up.
            EXPECT_TRUE(quality[i] <= 1 || quality[i] == 4 || (quality[i] >= 6 && quality[i] <= 8) || quality[i] >= 11)
                << "quality " << int{quality[i]};
        }
        // Without this the loop above would also accept a merge that raised no minutia to 11 or
        // more.
        EXPECT_GT(confirmed, 0);
    }
}

TEST(MergeRecords, ScoresZeroAndWritesNothingWhenARecordDoesNotDecode) {
    auto area = NewArea();
    const Record good = ImpressionRecord({3, 1, 10, 3});
    Record badCount = good, badType = good;
    badCount[3] = 61;
    // Byte 2 of the third slot, at index 18. Setting both type bits gives type 3 whatever the type
    // was before.
    badType[4 + 6 * 2 + 2] = static_cast<uint8_t>(badType[4 + 6 * 2 + 2] | 0x30);  // type 3
    // Each bad record is tried as source and as target, since both have to decode before anything
    // is scored.
    for (const Record& bad : {badCount, badType}) {
        Record target = good;
        EXPECT_EQ(MergeRecords(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, bad.data(), target.data()), 0);
        EXPECT_EQ(target, good);
        Record badTarget = bad;
        EXPECT_EQ(MergeRecords(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).merge, good.data(), badTarget.data()), 0);
        EXPECT_EQ(badTarget, bad);
    }
}

TEST(MergeInto, ReplacesTheTargetWhenTheMergedRecordIsPreferred) {
    auto area = NewArea();
    // The target shows only the left part and the source the whole finger, so the merge has
    // minutiae to add and the larger count makes the merged record preferred.
    const Record whole = ImpressionRecord({21, 4, 10, 2});
    const Record left = ImpressionRecord({21, 5, 10, 2, Part::kLeft, 3, 4, -2});
    Record target = left;
    ConsolidationWork& w = ConsolidationWorkOf(*area);
    MergeInto(w.matcher, w.merge, w.mergeCopy, whole.data(), target.data());
    EXPECT_GT(target[3], left[3]);  // the right side came in from the whole impression

    // Below 220 nothing changes.
    const Record source = ImpressionRecord(kScore219.a), target0 = ImpressionRecord(kScore219.b);
    Record kept = target0;
    MergeInto(w.matcher, w.merge, w.mergeCopy, source.data(), kept.data());
    EXPECT_EQ(kept, target0);
}

}  // namespace
}  // namespace quorvane

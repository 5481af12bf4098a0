// SPDX-License-Identifier: Apache-2.0
// The entry points beside MatchRecords: MatchProbe on an aligned probe, the
// prepared reference of a one-to-many search, the template comparison
// export's levels and MatchWithPairs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "match/match_many.h"
#include "match/matcher.h"
#include "quorvane/quorvane.h"
#include "support/match_support.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using matchtest::Encode;
using matchtest::IsolatedPairs;
using matchtest::M;
using matchtest::Record;
using matchtest::Score;
using matchtest::TestArea;

// Each test reaches the matcher by one route and checks the outcome against another route or a
// score worked out by hand. Synthetic fingers supply records with a known motion, so rotation,
// shift and index pairs can be tested along with the score. The tables inside a WorkArea carry the
// state: the two lists go in first, PrepareReference follows and MatchProbe comes last. MatchProbe
// moves the probe held in those tables, which the first test uses by calling it twice without
// reloading.
TEST(MatchProbe, LeavesTheProbeAlignedAndAlignsAnAlignedProbeAgain) {
    const MinutiaList finger = synthetic::Finger(33, 30);
    synthetic::ImpressionChange c;
    c.rotation = 120;
    c.dx = 20;
    c.dy = -10;
    c.clip = false;
    WorkArea& area = TestArea();
    MatcherTables& t = MatcherTablesOf(area);
    // The area is not created here and may hold an earlier comparison, so the tables are cleared
    // before the lists go in.
    ClearMatcher(t);
    t.reference = finger;
    t.probe = synthetic::Impression(finger, 2, c);
    ASSERT_TRUE(PrepareReference(t));
    const int32_t first = MatchProbe(t, t.result, true);
    // The rotation reported is the one that turns the probe back onto the reference. A half turn
    // is its own inverse (240 - 120 = 120), so the applied value comes back unchanged.
    EXPECT_EQ(t.result.rotation, 120);
    EXPECT_EQ(t.result.score, first);
    EXPECT_GT(t.result.pairCount, 20);
    for (int q = 0; q < t.result.pairCount; ++q) EXPECT_EQ(t.result.referenceIndex[q], t.result.probeIndex[q]);
    // The probe is deliberately not reloaded: it now lies on the reference, so the same pairs must
    // match with no motion left.
    const int32_t second = MatchProbe(t, t.result, true);
    EXPECT_EQ(second, first);
    EXPECT_EQ(t.result.rotation, 0);
    EXPECT_EQ(t.result.dx, 0);
    EXPECT_EQ(t.result.dy, 0);
}

TEST(PreparedReference, ScoresEveryGalleryRecordAsMatchRecordsDoes) {
    const MinutiaList finger = synthetic::Finger(3, 40);
    const Record reference = Encode(finger);
    // The stride leaves a gap of 142 bytes after each 370-byte record. 103 divides by neither 4
    // nor 7, so the parallel runs below cannot split the gallery evenly.
    const size_t count = 103, stride = 512;
    std::vector<uint8_t> gallery(count * stride);
    std::vector<int32_t> expected(count);
    for (size_t i = 0; i < count; ++i) {
        synthetic::ImpressionChange c;
        // Only records with i divisible by 3 use this change, so i % 9 is 0, 3 or 6 for them and
        // the rotation -4, -1 or 2.
        c.rotation = static_cast<int32_t>(i % 9) - 4;
        c.jitter = 2;
        c.dropPercent = 10;
        Record r = Encode(i % 3 ? synthetic::Finger(i + 900, 30 + static_cast<int32_t>(i % 20))
                                : synthetic::Impression(finger, i, c));
        // Byte 3 is the minutia count and 60 is the most a record holds, so records 5, 22, 39, 56,
        // 73 and 90 do not decode. They must not disturb the scores around them.
        if (i % 17 == 5) r[3] = 70;
        std::copy(r.begin(), r.end(), gallery.begin() + static_cast<std::ptrdiff_t>(i * stride));
        expected[i] = Score(reference, r);
    }
    std::unique_ptr<WorkArea> own(new WorkArea);
    PreparedReference prepared(*own);
    ASSERT_TRUE(prepared.Prepare(reference.data()));
    // No score is negative, so an entry that was never written stands out as -1.
    std::vector<int32_t> scores(count, -1);
    ASSERT_TRUE(prepared.ScoreGallery(gallery.data(), count, stride, scores.data()));
    EXPECT_EQ(scores, expected);
    // One byte less than a record would make neighbouring records overlap.
    EXPECT_FALSE(prepared.ScoreGallery(gallery.data(), count, 369, scores.data()));

    for (size_t threads : {size_t{1}, size_t{4}, size_t{7}}) {
        std::unique_ptr<WorkArea[]> areas(new WorkArea[threads]);
        std::vector<int32_t> parallel(count, -1);
        ASSERT_TRUE(ScoreGalleryParallel(reference.data(), gallery.data(), count, stride, parallel.data(), areas.get(),
                                         threads));
        EXPECT_EQ(parallel, expected) << threads;
    }
    Record broken = reference;
    broken[3] = 1;
    EXPECT_FALSE(prepared.Prepare(broken.data()));
    // A failed Prepare must not leave the former reference in use: record 0 is an impression of
    // that finger.
    EXPECT_EQ(prepared.Score(gallery.data()), 0);

    // More areas than records, no records, and arguments that are refused.
    std::unique_ptr<WorkArea[]> areas(new WorkArea[8]);
    std::vector<int32_t> few(3, -1);
    ASSERT_TRUE(ScoreGalleryParallel(reference.data(), gallery.data(), 3, stride, few.data(), areas.get(), 8));
    EXPECT_EQ(few, std::vector<int32_t>(expected.begin(), expected.begin() + 3));
    // An empty gallery counts as success, unlike the bad stride and null pointers that follow.
    EXPECT_TRUE(ScoreGalleryParallel(reference.data(), gallery.data(), 0, stride, few.data(), areas.get(), 8));
    EXPECT_FALSE(ScoreGalleryParallel(reference.data(), gallery.data(), 3, 100, few.data(), areas.get(), 8));
    EXPECT_FALSE(ScoreGalleryParallel(reference.data(), gallery.data(), 3, stride, few.data(), nullptr, 8));
    EXPECT_FALSE(ScoreGalleryParallel(reference.data(), nullptr, 3, stride, few.data(), areas.get(), 8));
}

TEST(MatchTemplate, ThresholdOfTheLevel) {
    // Two isolated pairs and two lone minutiae (P = 2, R = 4, so c = 2 S).
    // The probe's second pair differs in attributes only: spreads 13 apart
    // give 686 (S = 1842, score 130); spreads 12 and periods 1 + 1 apart give
    // 685 (S = 1841, score 129).
    const MinutiaList reference = IsolatedPairs(2, 2);
    MinutiaList at130 = reference, at129 = reference;
    // Minutiae 2 and 3 form the second pair. An exact pair is worth 1156, and (32 - 13) * 1156 /
    // 32 = 686, so S = 1156 + 686 = 1842.
    at130.minutiae[2].attributes = 13;
    // The spread sits in the low six bits and the period in the next six. (32 - 12) * 1156 / 32 =
    // 722, then (40 - 1 - 1) * 722 / 40 = 685.
    at129.minutiae[2].attributes = 12 | 1 << 6;
    at129.minutiae[3].attributes = 1 << 6;
    const Record r = Encode(reference), a = Encode(at130), b = Encode(at129);
    ASSERT_EQ(Score(r, a), 130);
    ASSERT_EQ(Score(r, b), 129);
    // Accepting 130 and refusing 129 fixes the threshold of level 1 at exactly 130.
    EXPECT_EQ(Quorvane_MatchTemplate(r.data(), a.data(), 1), STATUS_OK);
    EXPECT_EQ(Quorvane_MatchTemplate(r.data(), b.data(), 1), STATUS_NOT_MATCHED);
    EXPECT_EQ(Quorvane_MatchTemplate(r.data(), a.data(), 2), STATUS_NOT_MATCHED);
    EXPECT_EQ(Quorvane_MatchTemplate(r.data(), r.data(), 2), STATUS_OK);  // 163
    Record version0 = r;
    version0[2] = 0x30;
    EXPECT_EQ(Quorvane_MatchTemplate(version0.data(), a.data(), 1), STATUS_OK);
    Record bad = a;
    // A count of 3 is too small to decode, and the export reports that as no match.
    bad[3] = 3;
    EXPECT_EQ(Quorvane_MatchTemplate(r.data(), bad.data(), 1), STATUS_NOT_MATCHED);
}

TEST(MatchTemplate, LevelsAgainstTheirThresholds) {
    // Exact pairs against themselves score 81, 163 and 244; lone minutiae fill the record.
    struct Case {
        int pairs;
        int32_t level, status;
    } cases[] = {{1, 1, STATUS_NOT_MATCHED}, {2, 1, STATUS_OK}, {2, 2, STATUS_OK},
                 {2, 3, STATUS_NOT_MATCHED}, {3, 4, STATUS_OK}, {3, 5, STATUS_OK}};
    for (const Case& c : cases) {
        // The lone minutiae bring each record to six (1 pair + 4, 2 + 2, 3 + 0), the smallest
        // count that decodes.
        const Record r = Encode(IsolatedPairs(c.pairs, 6 - 2 * c.pairs > 0 ? 6 - 2 * c.pairs : 0));
        EXPECT_EQ(Quorvane_MatchTemplate(r.data(), r.data(), c.level), c.status) << c.pairs << " " << c.level;
    }
}

// The comparison with its pairs: the same score as MatchRecords (before the
// clamp), the same result as the steps run one by one, the quality nibbles
// read, and 0 with nothing matched when a record does not decode.
TEST(MatchWithPairs, IsTheStepsInOrder) {
    const MinutiaList finger = synthetic::Finger(31, 40);
    synthetic::ImpressionChange c;
    c.rotation = 12;
    c.dx = 7;
    c.jitter = 2;
    c.dropPercent = 10;
    const synthetic::Record a = synthetic::Encode(finger), b = synthetic::Encode(synthetic::Impression(finger, 5, c));
    auto area = std::make_unique<WorkArea>(), steps = std::make_unique<WorkArea>();
    MatcherTables& t = MatcherTablesOf(*area);
    uint8_t qa[kMaxMinutiae] = {}, qb[kMaxMinutiae] = {};
    const int32_t score = MatchWithPairs(t, a.data(), b.data(), qa, qb);

    MatcherTables& u = MatcherTablesOf(*steps);
    ClearMatcher(u);
    ASSERT_EQ(DecodeRecord(a.data(), u.reference, nullptr), FeatureResult::kOk);
    ASSERT_EQ(DecodeRecord(b.data(), u.probe, nullptr), FeatureResult::kOk);
    ASSERT_TRUE(PrepareReference(u));
    EXPECT_EQ(score, MatchProbe(u, u.result, true));
    EXPECT_GT(score, 0);
    // This compares every byte, including index slots beyond pairCount, so both tables must have
    // been reset in the same way.
    EXPECT_EQ(std::memcmp(&t.result, &u.result, sizeof t.result), 0);
    EXPECT_EQ(std::memcmp(&t.probe, &u.probe, sizeof t.probe), 0) << "the aligned probe";
    for (int32_t i = 0; i < finger.count; ++i) EXPECT_EQ(qa[i], 8) << "no qualities: every nibble is 8";

    int32_t clamped = -1;
    // This call works in the area behind u, so it has to follow the comparisons that read u.
    MatchRecords(*steps, a.data(), b.data(), &clamped);
    EXPECT_EQ(clamped, score < kMaxScore ? score : kMaxScore);

    synthetic::Record broken = b;
    broken[3] = 5;
    EXPECT_EQ(MatchWithPairs(t, a.data(), broken.data()), 0);
    // t still held the pairs of the successful run, so this shows that a failed decode resets the
    // result.
    EXPECT_EQ(t.result.pairCount, 0);
    EXPECT_EQ(MatchWithPairs(t, broken.data(), a.data()), 0);
}

}  // namespace
}  // namespace quorvane

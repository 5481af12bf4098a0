// SPDX-License-Identifier: Apache-2.0
// Whole comparisons with MatchRecords: a record against itself, turned and
// shifted copies, impressions of one finger and of others, partial overlap
// and records that cannot score (the other entry points:
// match_entry_points_test.cpp).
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

// The score of n isolated pairs that all correspond exactly (no more than 50
// pairs, so no scaling): S = 1156 n, c = 2 S.
int32_t ExactPairsScore(int32_t n) { return (36 * 2 * 1156 * n + 512) / 1024; }

// The expected score depends on the pair count alone, so the cases with lone minutiae also show
// that those add nothing. Three pairs make six minutiae, just above the count of 5 that is refused
// further down; their score is (36 * 2 * 1156 * 3 + 512) / 1024 = 244.
TEST(MatchRecords, ARecordAgainstItself) {
    struct Case {
        int pairs, lone;
    } cases[] = {{3, 0}, {4, 2}, {10, 0}, {20, 5}};
    for (const Case& c : cases) {
        const Record r = Encode(IsolatedPairs(c.pairs, c.lone));
        EXPECT_EQ(Score(r, r), ExactPairsScore(c.pairs)) << c.pairs;
    }
}

TEST(MatchRecords, EveryProbePairReachesTheHighestSimilarityWithItsOwnPair) {
    WorkArea& area = TestArea();
    MatcherTables& t = MatcherTablesOf(area);
    const Record r = Encode(synthetic::Finger(77, 40));
    int32_t s;
    // MatchRecords leaves its tables and result in the area, so t can be read afterwards, until
    // the next match on the same area.
    MatchRecords(area, r.data(), r.data(), &s);
    // Keeps the loop below from passing on an empty or nearly empty table.
    ASSERT_GT(t.probePairCount, 100);
    for (int32_t i = 0; i < t.probePairCount; ++i) EXPECT_EQ(ProbeBest(t.scratch, i), 1156) << i;
    EXPECT_EQ(t.result.rotation, 0);
    EXPECT_EQ(t.result.dx, 0);
    EXPECT_EQ(t.result.dy, 0);
    EXPECT_EQ(s, kMaxScore);
}

TEST(MatchRecords, ScoresAboveTheLimitAreReportedAs2047) {
    // 28 exact pairs and one whose probe attributes lower its similarity to
    // 342 (spreads 11 + 11 and periods 1 + 1 apart): S = 32710, c = 65420.
    const MinutiaList reference = IsolatedPairs(29);
    MinutiaList probe = reference;
    // Minutiae 56 and 57 are the two ends of the 29th pair. The spread 11 sits in the low bits and
    // the period 1 at bit 6.
    probe.minutiae[56].attributes = 11 | 1 << 6;
    probe.minutiae[57].attributes = 11 | 1 << 6;
    const Record a = Encode(reference), b = Encode(probe);
    WorkArea& area = TestArea();
    int32_t s;
    MatchRecords(area, a.data(), b.data(), &s);
    EXPECT_EQ(s, 2047);
    // The area keeps the score from before the limit: (36 * 65420 + 512) / 1024 = 2300. Being
    // below the 2357 of 29 exact pairs, it shows that the weaker pair lowered the sum, which the
    // reported 2047 would hide.
    EXPECT_EQ(MatcherTablesOf(area).result.score, 2300);
    EXPECT_EQ(ExactPairsScore(29), 2357);
    EXPECT_EQ(Score(a, a), 2047);
}

TEST(MatchRecords, UndecodableRecordsScoreZero) {
    const Record good = Encode(IsolatedPairs(5));
    // Byte 3 holds the count and slots of 6 bytes follow from byte 4, with the type in bits 4 and
    // 5 of a slot's third byte, so 0x30 gives type 3. Five pairs fill slots 0 to 9, which puts the
    // last type at 4 + 54 + 2 = 60.
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"count 5", 3, 5}, {"count 61", 3, 61}, {"count 0", 3, 0}, {"count 255", 3, 255},
        {"type 0 in the last slot", 4 + 6 * 9 + 2, 0x00}, {"type 3 in the last slot", 4 + 6 * 9 + 2, 0x30},
        {"type 3 in the first slot", 4 + 2, 0x30},
    };
    for (const Case& c : cases) {
        Record bad = good;
        bad[c.offset] = c.value;
        EXPECT_EQ(Score(bad, good), 0) << c.name << " as reference";
        EXPECT_EQ(Score(good, bad), 0) << c.name << " as probe";
    }
    // The unaltered record still scores, so the zeros above come from the one changed byte.
    EXPECT_EQ(Score(good, good), ExactPairsScore(5));
}

TEST(MatchRecords, ListsWithoutNeighbourPairsScoreZero) {
    MinutiaList apart{}, close{};
    for (int i = 0; i < 8; ++i) {
        // Grid neighbours 130 pixels apart exceed the longest link of 120. The close grid spans
        // only 12 by 5 pixels, a diagonal of 13, which is below the shortest link of 20.
        apart.minutiae[apart.count++] = M(-250 + 130 * (i % 4), -250 + 130 * (i / 4));
        close.minutiae[close.count++] = M(100 + 4 * (i % 4), 100 + 5 * (i / 4));
    }
    const Record a = Encode(apart), c = Encode(close), good = Encode(IsolatedPairs(5));
    for (const Record* r : {&a, &c}) {
        EXPECT_EQ(Score(*r, *r), 0);
        EXPECT_EQ(Score(*r, good), 0);
        EXPECT_EQ(Score(good, *r), 0);
    }
}

// The probe is the reference turned by -rotation about the image centre and
// shifted; exact for quarter and half turns.
TEST(MatchRecords, TurnedAndShiftedCopiesScoreAsTheRecordItself) {
    struct Case {
        int rotation, dx, dy;
    } cases[] = {{0, 0, 0}, {0, 37, -21}, {60, 0, 0}, {120, 10, 5}, {180, -30, 20}, {60, -15, -40}};
    const MinutiaList finger = synthetic::Finger(5, 35);
    const Record reference = Encode(finger);
    const int32_t self = Score(reference, reference);
    ASSERT_GT(self, 1000);
    for (const Case& c : cases) {
        synthetic::ImpressionChange change;
        // Directions count 240 steps to a turn, so 60 is a quarter turn. The sign is flipped
        // because the result holds the rotation that brings the probe back onto the reference.
        change.rotation = -c.rotation;
        change.dx = c.dx;
        change.dy = c.dy;
        // Without clipping no minutia is lost, so index i names the same minutia in finger and
        // probe in the checks below.
        change.clip = false;
        const MinutiaList probe = synthetic::Impression(finger, 1, change);
        ASSERT_EQ(probe.count, finger.count);
        WorkArea& area = TestArea();
        MatcherTables& t = MatcherTablesOf(area);
        int32_t s;
        // The temporary record lives until the end of this statement, which is long enough for the
        // call; its pointer must not be kept beyond it.
        MatchRecords(area, reference.data(), Encode(probe).data(), &s);
        EXPECT_EQ(s, self) << c.rotation;
        EXPECT_EQ(t.result.rotation, c.rotation);
        // The aligned probe lies on the reference.
        for (int i = 0; i < finger.count; ++i) {
            EXPECT_EQ(t.probe.minutiae[i].x, finger.minutiae[i].x) << c.rotation << " " << i;
            EXPECT_EQ(t.probe.minutiae[i].y, finger.minutiae[i].y) << c.rotation << " " << i;
            EXPECT_EQ(t.probe.minutiae[i].direction, finger.minutiae[i].direction);
        }
    }
}

TEST(MatchRecords, ImpressionsOfOneFingerAgreeAndOfDifferentFingersDoNot) {
    int genuineAccepted = 0, impostorAccepted = 0;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        const MinutiaList finger = synthetic::Finger(seed, 40);
        synthetic::ImpressionChange c;
        // Seeds 0 to 39 give rotations from -10 to 10 steps, up to 15 degrees either way, and
        // shifts in x from -15 to 15.
        c.rotation = static_cast<int32_t>(seed % 21) - 10;
        c.dx = static_cast<int32_t>(seed % 31) - 15;
        c.dy = 12;
        c.jitter = 2;
        c.turn = 3;
        c.dropPercent = 10;
        c.extra = 4;
        const Record a = Encode(finger), b = Encode(synthetic::Impression(finger, seed, c));
        // The offset of 1000 keeps these seeds clear of the 0 to 39 used for the genuine fingers.
        const Record other = Encode(synthetic::Finger(seed + 1000, 40));
        genuineAccepted += Score(a, b) >= 130;
        impostorAccepted += Score(a, other) >= 130;
    }
    EXPECT_EQ(genuineAccepted, 40);
    EXPECT_EQ(impostorAccepted, 0);
}

TEST(MatchRecords, PartialOverlapScoresBetweenNothingAndTheWhole) {
    const MinutiaList finger = synthetic::Finger(12, 50);
    MinutiaList left{};
    for (int i = 0; i < finger.count; ++i)
        if (finger.minutiae[i].x < 110) left.minutiae[left.count++] = finger.minutiae[i];
    ASSERT_GE(left.count, 15);
    const Record whole = Encode(finger), part = Encode(left);
    WorkArea& area = TestArea();
    int32_t s;
    MatchRecords(area, whole.data(), part.data(), &s);
    // Read before the next match overwrites the result. The score from before the limit is
    // compared, since two reported scores could both stand at 2047.
    const int32_t partial = MatcherTablesOf(area).result.score;
    MatchRecords(area, whole.data(), whole.data(), &s);
    const int32_t full = MatcherTablesOf(area).result.score;
    EXPECT_GT(partial, 200);
    EXPECT_LT(partial, full);
}

TEST(MatchRecords, ANullReferenceReusesThePreparedOne) {
    const MinutiaList finger = synthetic::Finger(21, 40);
    const Record reference = Encode(finger);
    std::vector<Record> probes;
    for (uint64_t k = 0; k < 6; ++k) {
        synthetic::ImpressionChange c;
        c.rotation = static_cast<int32_t>(k) * 3 - 8;
        c.jitter = 2;
        c.dropPercent = 10;
        // Odd k gives impressions of the reference finger, turned by -5, 1 and 7 steps; even k
        // gives other fingers. The reuse is thus checked on both kinds of probe.
        probes.push_back(Encode(k % 2 ? synthetic::Impression(finger, k, c) : synthetic::Finger(k + 500, 40)));
    }
    Record broken = probes[0];
    broken[3] = 2;
    probes.push_back(broken);
    std::vector<int32_t> expected;
    for (const Record& p : probes) expected.push_back(Score(reference, p));
    WorkArea& area = TestArea();
    int32_t s;
    // This call prepares the reference for the loop. Its probe must decode, because a failed one
    // leaves no reference to reuse, as the last check of this test shows.
    MatchRecords(area, reference.data(), probes[1].data(), &s);
    // The broken probe comes last, so the loop does not rely on the prepared reference outliving a
    // failed probe.
    for (size_t k = 0; k < probes.size(); ++k) {
        MatchRecords(area, nullptr, probes[k].data(), &s);
        EXPECT_EQ(s, expected[k]) << k;
    }
    // A reference that failed leaves nothing to compare with.
    MatchRecords(area, broken.data(), probes[1].data(), &s);
    EXPECT_EQ(s, 0);
    MatchRecords(area, nullptr, probes[1].data(), &s);
    EXPECT_EQ(s, 0);
    // So does a good reference whose probe failed to decode.
    MatchRecords(area, reference.data(), broken.data(), &s);
    MatchRecords(area, nullptr, probes[1].data(), &s);
    EXPECT_EQ(s, 0);
}

}  // namespace
}  // namespace quorvane

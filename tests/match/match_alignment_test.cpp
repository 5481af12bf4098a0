// SPDX-License-Identifier: Apache-2.0
// Translation and the final verification and score, each step on tables set
// up by hand (correspondence and rotation: correlate_pairs_test.cpp).
#include "alignment_fixture.h"

namespace quorvane {
namespace {

// One correspondence between reference pair (0, 1) and probe pair (0, 1) with
// the given positions and segment directions; VoteTranslation's verdict.
struct VoteCase {
    const char* name;
    int32_t r1x, r1y, r2x, r2y, p1x, p1y, p2x, p2y;
    int refSegment, probeSegment;
    int tx, ty;  // expected bins, -1 when dropped
};

// Each end gives an offset, reference minus probe; their mean plus 256 is the bin. Ends 10 and 26
// apart on x differ by 16, still allowed, and give 18 + 256 = 274. Offsets -3 and -2 average to
// -2, so bin 254. Offset 256 would need bin 512, one past the histogram, so it is dropped.
TEST(VoteTranslation, EachCorrespondenceVotesWhereBothEndsAgree) {
    const VoteCase cases[] = {
        {"exact shift", 50, 50, 50, 100, 40, 45, 40, 95, 60, 60, 266, 261},
        {"segments 11 apart", 50, 50, 50, 100, 40, 45, 40, 95, 60, 71, 266, 261},
        {"segments 12 apart", 50, 50, 50, 100, 40, 45, 40, 95, 60, 72, -1, -1},
        {"segments 11 apart across the wrap", 50, 50, 50, 100, 40, 45, 40, 95, 235, 6, 266, 261},
        {"ends 16 apart on x", 50, 50, 50, 100, 40, 45, 24, 95, 60, 60, 274, 261},
        {"ends 17 apart on x", 50, 50, 50, 100, 40, 45, 23, 95, 60, 60, -1, -1},
        {"ends 17 apart on y", 50, 50, 50, 100, 40, 45, 40, 78, 60, 60, -1, -1},
        {"halves truncate toward zero", 50, 50, 50, 100, 53, 53, 52, 103, 60, 60, 254, 253},
        {"offset 255", 300, 0, 300, 50, 45, 0, 45, 50, 0, 0, 511, 256},
        {"offset 256", 300, 0, 300, 50, 44, 0, 44, 50, 0, 0, -1, -1},
        {"offset -255", 0, 0, 0, 50, 255, 0, 255, 50, 0, 0, 1, 256},
    };
    for (const VoteCase& c : cases) {
        Tables s;
        s.Reference({M(c.r1x, c.r1y), M(c.r2x, c.r2y)});
        s.Probe({M(c.p1x, c.p1y), M(c.p2x, c.p2y)});
        s.ReferencePair(0, 1, 50, 0, 0, c.refSegment);
        s.ProbePair(0, 1, 50, 0, 0, c.probeSegment);
        // Places the match by hand, with weight 700, so the vote is tested without the
        // correspondence step.
        s.t.matches[0] = PairMatch{0, 0, 700};
        s.t.matchCount = 1;
        int32_t xl, xh, yl, yh;
        VoteTranslation(s.t, xl, xh, yl, yh);
        if (c.tx < 0) {
            // With no vote the range stays inverted, low 511 and high 0. FindTranslationPeak takes
            // that as empty and returns 0, as its first case shows.
            EXPECT_EQ(s.t.matchCount, 0) << c.name;
            EXPECT_EQ(xl, 511) << c.name;
            EXPECT_EQ(xh, 0) << c.name;
            EXPECT_EQ(yl, 511) << c.name;
            EXPECT_EQ(yh, 0) << c.name;
            continue;
        }
        ASSERT_EQ(s.t.matchCount, 1) << c.name;
        EXPECT_EQ(s.t.kept[0], 0);
        EXPECT_EQ(xl, c.tx) << c.name;
        EXPECT_EQ(xh, c.tx) << c.name;
        EXPECT_EQ(yl, c.ty) << c.name;
        EXPECT_EQ(s.t.scratch.translationX[c.tx], 700) << c.name;
        EXPECT_EQ(s.t.scratch.translationY[c.ty], 700) << c.name;
    }
}

// The kept list holds positions in matches, and the matches themselves stay where they are. Match
// 0 uses the probe pair with segment 100, 40 steps from 60, and falls out; the other two vote 600
// + 300 = 900 in one bin.
TEST(VoteTranslation, DroppedCorrespondencesLeaveTheKeptListInOrder) {
    Tables s;
    s.Reference({M(50, 50), M(50, 100)});
    s.Probe({M(40, 45), M(40, 95)});
    s.ReferencePair(0, 1, 50, 0, 0, 60);
    s.ProbePair(0, 1, 50, 0, 0, 60);
    s.ProbePair(0, 1, 50, 0, 0, 100);  // segment far off
    s.t.matches[0] = PairMatch{0, 1, 500};
    s.t.matches[1] = PairMatch{0, 0, 600};
    s.t.matches[2] = PairMatch{0, 0, 300};
    s.t.matchCount = 3;
    int32_t xl, xh, yl, yh;
    VoteTranslation(s.t, xl, xh, yl, yh);
    ASSERT_EQ(s.t.matchCount, 2);
    EXPECT_EQ(s.t.kept[0], 1);
    EXPECT_EQ(s.t.kept[1], 2);
    EXPECT_EQ(s.t.scratch.translationX[266], 900);
}

// A window is eleven bins, its centre and five on either side. Centres run from low to high,
// limited to 5 and 506 so that the window stays within bins 0 to 511. A single vote in bin 300 is
// first covered by centre 295, hence 39 after taking off 256. If the limits cross, as with low and
// high both 3, the result is 0.
TEST(FindTranslationPeak, HeaviestWindowWithTiesToTheLowestCentre) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> bins;
        int low, high, expected;
    } cases[] = {
        {"nothing voted", {}, 511, 0, 0},
        {"one bin, range from five below", {{300, 5}}, 290, 300, 300 - 5 - 256},
        {"one bin, range from the bin", {{300, 5}}, 300, 300, 300 - 256},
        {"the heavier of two windows", {{100, 5}, {300, 6}}, 100, 300, 295 - 256},
        {"two bins ten apart share a window", {{100, 5}, {110, 5}, {300, 9}}, 100, 300, 105 - 256},
        {"two bins eleven apart do not", {{100, 5}, {111, 5}, {300, 9}}, 100, 300, 295 - 256},
        {"low end raised to 5", {{2, 5}, {30, 1}}, 2, 30, 5 - 256},
        {"votes only below 5 give 0", {{3, 5}}, 3, 3, 0},
        {"high end lowered to 506", {{510, 5}}, 510, 510, 0},
        {"high end at 506 reaches bin 511", {{511, 5}}, 500, 511, 506 - 256},
    };
    for (const Case& c : cases) {
        int32_t h[512] = {};
        for (const auto& b : c.bins) h[b.first] = b.second;
        EXPECT_EQ(FindTranslationPeak(h, c.low, c.high), c.expected) << c.name;
    }
}

// Correspondences between reference and probe entries placed by hand, all
// kept, for VerifyAndScore.
struct VerifySetup : Tables {
    // Correspondence q uses reference entry 2 * q and probe entry q, leaving the odd slot of the
    // reverse free. The pair counts are not set here: they enter the score, so the tests choose
    // them.
    void Add(int refFirst, int refSecond, int probeFirst, int probeSecond, int32_t similarity) {
        const int q = t.matchCount++;
        t.referencePairs[2 * q] = PairEntry{static_cast<uint8_t>(refFirst), static_cast<uint8_t>(refSecond), 30, 0, 0, 0};
        t.probePairs[q] = PairEntry{static_cast<uint8_t>(probeFirst), static_cast<uint8_t>(probeSecond), 30, 0, 0, 0};
        t.matches[q] = PairMatch{static_cast<int16_t>(2 * q), static_cast<int16_t>(q), similarity};
        t.kept[q] = static_cast<int16_t>(q);
    }
};

// Both limits must hold. (13, 13) has squared length 338, within 19 * 19 = 361, while (14, 13) has
// 365 and fails although each axis is under 16. (17, 0) is short enough in all but fails on its
// axis.
TEST(VerifyAndScore, AlignedMinutiaeWithinSixteenOnEachAxisAndNineteenInAll) {
    struct Case {
        int32_t ex, ey;
        bool accepted;
    } cases[] = {{0, 0, true},    {16, 0, true},   {17, 0, false}, {0, -16, true}, {0, -17, false},
                 {12, 12, true},  {13, 13, true},  {14, 13, false}, {16, 16, false}, {-13, 14, false},
                 {-10, -15, true}};
    for (const Case& c : cases) {
        VerifySetup s;
        s.Reference({M(100, 100), M(100, 150)});
        // Just the first end is moved; one end out of place is enough to drop the correspondence.
        s.Probe({M(100 + c.ex, 100 + c.ey), M(100, 150)});
        s.Add(0, 1, 0, 1, 1000);
        s.t.referencePairCount = 2;
        s.t.probePairCount = 1;
        const int32_t score = VerifyAndScore(s.t, s.t.result, false);
        EXPECT_EQ(s.t.matchCount, c.accepted ? 1 : 0) << c.ex << "," << c.ey;
        // A similarity of 1000 enters the sum twice, and the sum is scaled by 36/1024 with
        // rounding: 72512 / 1024 gives 70.
        EXPECT_EQ(score, c.accepted ? (36 * 2000 + 512) / 1024 : 0) << c.ex << "," << c.ey;
    }
}

// The full score is 36 * 20000 / 1024, rounded to 703. The expected values fit a factor of the
// square root of 5000 over the product of the two counts: 400 * 200 = 80000 is sixteen times too
// much, so the score falls to a quarter, 176. Small tables such as 2 and 1 are not scaled up.
TEST(VerifyAndScore, LargePairTablesScaleTheSumDown) {
    struct Case {
        int32_t referenceEntries, probePairs, expected;
    } cases[] = {{100, 50, 703}, {400, 200, 176}, {101, 51, 693}, {101, 50, 703 - 3}, {2, 1, 703}};
    for (const Case& c : cases) {
        VerifySetup s;
        s.Reference({M(0, 0), M(0, 50)});
        s.Probe({M(0, 0), M(0, 50)});
        // The same correspondence ten times over: repeats are not merged in the score.
        for (int q = 0; q < 10; ++q) s.Add(0, 1, 0, 1, 1000);  // S = 10000
        s.t.referencePairCount = c.referenceEntries;
        s.t.probePairCount = c.probePairs;
        EXPECT_EQ(VerifyAndScore(s.t, s.t.result, false), c.expected) << c.referenceEntries << "/" << c.probePairs;
    }
}

TEST(VerifyAndScore, AtMostOneHundredSixtyCorrespondencesCount) {
    VerifySetup s;
    s.Reference({M(0, 0), M(0, 50)});
    s.Probe({M(0, 0), M(0, 50)});
    for (int q = 0; q < 200; ++q) s.Add(0, 1, 0, 1, 1000);
    // These counts are the largest product that still gives the full sum in the test above, so the
    // cap of 160 is seen alone.
    s.t.referencePairCount = 100;
    s.t.probePairCount = 50;
    // 160 * 2000 = 320000 enters the score instead of 400000 for all 200.
    EXPECT_EQ(VerifyAndScore(s.t, s.t.result, false), (36 * 320000 + 512) / 1024);
    EXPECT_EQ(s.t.matchCount, 160);
}

TEST(VerifyAndScore, PairListNamesEachMinutiaOncePerPartner) {
    VerifySetup s;
    // Reference 0 and 3 lie 3 pixels apart; probe 0 lies on both.
    s.Reference({M(0, 0), M(50, 0), M(0, 50), M(3, 0), M(3, 60), M(300, 300)});
    s.Probe({M(0, 0), M(50, 0), M(0, 50), M(3, 60), M(200, 200)});
    s.Add(0, 1, 0, 1, 900);  // (0,0) (1,1)
    s.Add(0, 2, 0, 2, 800);  // (0,0) again, (2,2)
    s.Add(5, 1, 4, 1, 700);  // far apart: not accepted
    s.Add(3, 4, 0, 3, 600);  // (3,0): the same probe minutia with another partner, (4,3)
    s.Add(1, 0, 1, 0, 500);  // (1,1) (0,0) again
    s.t.referencePairCount = 10;
    s.t.probePairCount = 5;
    // A leftover count that must be replaced, not added to.
    s.t.result.pairCount = 77;
    const int32_t score = VerifyAndScore(s.t, s.t.result, true);
    // 900 + 800 + 600 + 500 = 2800; the 700 of the distant correspondence is missing. Repeated
    // minutiae shorten the pair list but not the sum.
    EXPECT_EQ(score, (36 * 2 * 2800 + 512) / 1024);
    EXPECT_EQ(s.t.matchCount, 4);
    EXPECT_EQ(s.t.kept[2], 3) << "accepted correspondences are compacted to the front";
    const int expectedRef[] = {0, 1, 2, 3, 4}, expectedProbe[] = {0, 1, 2, 0, 3};
    // Duplicates are judged by the reference and probe index together. Probe 0 therefore appears
    // twice, with references 0 and 3, while (0, 0) and (1, 1) are listed once despite coming up
    // again.
    ASSERT_EQ(s.t.result.pairCount, 5);
    for (int q = 0; q < 5; ++q) {
        EXPECT_EQ(s.t.result.referenceIndex[q], expectedRef[q]) << q;
        EXPECT_EQ(s.t.result.probeIndex[q], expectedProbe[q]) << q;
    }
    EXPECT_EQ(s.t.result.referenceIndex[5], 0);
}

TEST(VerifyAndScore, PairListStopsAtOneHundredTwenty) {
    VerifySetup s;
    MinutiaList l{};
    // All minutiae lie on one point, so every correspondence passes the distance check and the
    // list depends on the indices alone.
    for (int i = 0; i < 60; ++i) l.minutiae[l.count++] = M(0, 0);
    s.t.reference = l;
    s.t.probe = l;
    // The 150 correspondences name 300 index pairs. The pattern repeats after 60 correspondences,
    // so 120 of those pairs are different.
    for (int q = 0; q < 150; ++q) s.Add(q % 60, (q + 30) % 60, (q * 7) % 60, (q * 7 + 1) % 60, 400);
    s.t.referencePairCount = 300;
    s.t.probePairCount = 150;
    VerifyAndScore(s.t, s.t.result, true);
    ASSERT_EQ(s.t.result.pairCount, 120);
    // The first index pairs in order of the correspondences.
    EXPECT_EQ(s.t.result.referenceIndex[0], 0);
    EXPECT_EQ(s.t.result.probeIndex[0], 0);
    EXPECT_EQ(s.t.result.referenceIndex[1], 30);
    EXPECT_EQ(s.t.result.probeIndex[1], 1);
    EXPECT_EQ(s.t.result.referenceIndex[2], 1);
    EXPECT_EQ(s.t.result.probeIndex[2], 7);
    // Compares all entries with one another, so a repeated index pair anywhere in the list is
    // found.
    for (int a = 0; a < 120; ++a)
        for (int b = a + 1; b < 120; ++b)
            EXPECT_FALSE(s.t.result.referenceIndex[a] == s.t.result.referenceIndex[b] &&
                         s.t.result.probeIndex[a] == s.t.result.probeIndex[b]);
}

}  // namespace
}  // namespace quorvane

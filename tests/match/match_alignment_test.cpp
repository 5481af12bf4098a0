// Pair correspondence, rotation, translation and the final verification and
// score, each step on tables set up by hand.
#include <gtest/gtest.h>

#include <vector>

#include "core/geometry.h"
#include "match/alignment.h"
#include "match/matcher.h"
#include "support/match_support.h"

namespace quorvane {
namespace {

using matchtest::M;

struct Tables {
    WorkArea& area;
    MatcherTables& t;
    Tables() : area(Area()), t(MatcherTablesOf(area)) {
        ClearMatcher(t);
        t.scratch = MatcherScratch{};
    }
    static WorkArea& Area() {
        static WorkArea a;
        return a;
    }
    void Reference(std::initializer_list<Minutia> m) { t.reference = matchtest::List(m); }
    void Probe(std::initializer_list<Minutia> m) { t.probe = matchtest::List(m); }
    // A reference pair: the entry as given and its reverse right after it.
    void ReferencePair(int first, int second, int length, int a, int b, int segment = 0) {
        PairEntry& e = t.referencePairs[t.referencePairCount++];
        e = PairEntry{static_cast<uint8_t>(first), static_cast<uint8_t>(second), static_cast<uint8_t>(length),
                      static_cast<uint8_t>(segment), static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
        t.referencePairs[t.referencePairCount++] =
            PairEntry{e.second, e.first, e.length, static_cast<uint8_t>(ReverseDirection(segment)), e.angleSecond,
                      e.angleFirst};
    }
    void ProbePair(int first, int second, int length, int a, int b, int segment = 0) {
        t.probePairs[t.probePairCount++] =
            PairEntry{static_cast<uint8_t>(first), static_cast<uint8_t>(second), static_cast<uint8_t>(length),
                      static_cast<uint8_t>(segment), static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
    }
    void Correlate() {
        IndexReferencePairs(t);
        CorrelatePairs(t);
    }
};

struct SimilarityCase {
    const char* name;
    int probeLength, probeA, probeB;
    int refLength, refA, refB;
    int refType1, refType2;
    int probeAttr1, probeAttr2;
    int expected;  // 0: no correspondence
};

TEST(CorrelatePairs, SimilarityOfOneCandidate) {
    const SimilarityCase cases[] = {
        {"identical pairs reach the highest similarity", 50, 30, 150, 50, 30, 150, 1, 1, 0, 0, 1156},
        {"one type differs", 50, 30, 150, 50, 30, 150, 1, 2, 0, 0, 963},
        {"both types differ", 50, 30, 150, 50, 30, 150, 2, 2, 0, 0, 802},
        {"type bytes 129 and 1 differ", 50, 30, 150, 50, 30, 150, 129, 1, 0, 0, 963},
        {"longer by 12", 50, 30, 150, 62, 30, 150, 1, 1, 0, 0, 522},
        {"shorter by 12", 50, 30, 150, 38, 30, 150, 1, 1, 0, 0, 522},
        {"longer by 13 is outside the window", 50, 30, 150, 63, 30, 150, 1, 1, 0, 0, 0},
        {"shorter by 13 is outside the window", 50, 30, 150, 37, 30, 150, 1, 1, 0, 0, 0},
        {"similarity 135 is rejected", 50, 30, 150, 62, 35, 155, 1, 1, 0, 0, 0},
        {"angle 10 steps off", 50, 30, 150, 50, 40, 150, 1, 1, 0, 0, 796},
        {"angle 11 steps off", 50, 30, 150, 50, 41, 150, 1, 1, 0, 0, 0},
        {"angles 235 and 3 differ by 8", 50, 235, 150, 50, 3, 150, 1, 1, 0, 0, 868},
        {"angles 235 and 6 differ by 11", 50, 235, 150, 50, 6, 150, 1, 1, 0, 0, 0},
        {"orientation spread 15 apart", 50, 30, 150, 50, 30, 150, 1, 1, 15, 0, 614},
        {"orientation spread 16 apart", 50, 30, 150, 50, 30, 150, 1, 1, 16, 0, 0},
        {"spreads 8 and 8 apart", 50, 30, 150, 50, 30, 150, 1, 1, 8, 8, 578},
        {"ridge period 31 apart", 50, 30, 150, 50, 30, 150, 1, 1, 31 << 6, 0, 260},
        {"ridge period 32 apart", 50, 30, 150, 50, 30, 150, 1, 1, 32 << 6, 0, 0},
        {"ridge periods 20 and 19 apart", 50, 30, 150, 50, 30, 150, 1, 1, 20 << 6, 19 << 6, 28},
        {"ridge periods 20 and 20 apart", 50, 30, 150, 50, 30, 150, 1, 1, 20 << 6, 20 << 6, 0},
        {"a similarity brought down to 0 is rejected", 50, 30, 150, 62, 34, 154, 2, 2, 15 | 20 << 6, 15 | 19 << 6, 0},
    };
    for (const SimilarityCase& c : cases) {
        Tables s;
        s.Reference({M(0, 0, 0, c.refType1), M(0, 50, 0, c.refType2)});
        s.Probe({M(0, 0, 0, 1, c.probeAttr1), M(0, 50, 0, 1, c.probeAttr2)});
        s.ReferencePair(0, 1, c.refLength, c.refA, c.refB);
        s.ProbePair(0, 1, c.probeLength, c.probeA, c.probeB);
        s.Correlate();
        EXPECT_EQ(ProbeBest(s.t.scratch, 0), c.expected) << c.name;
        EXPECT_EQ(ProbePartner(s.t.scratch, 0), c.expected ? 0 : -1) << c.name;
        EXPECT_EQ(s.t.matchCount, c.expected ? 1 : 0) << c.name;
    }
}

TEST(CorrelatePairs, TheBucketWalkCoversLengthsWithinTwelve) {
    Tables s;
    s.Reference({M(0, 0), M(0, 50)});
    s.Probe({M(0, 0), M(0, 50)});
    for (int length : {30, 37, 38, 45, 62, 63, 70}) s.ReferencePair(0, 1, length, 30, 150);
    s.ProbePair(0, 1, 50, 30, 150);
    s.Correlate();
    for (int e = 0; e < s.t.referencePairCount; e += 2) {
        const int length = s.t.referencePairs[e].length;
        const int expected = length >= 38 && length <= 62 ? (((963 - 44 * std::abs(length - 50)) * 1229 + 512) / 1024) : 0;
        EXPECT_EQ(EntryBest(s.t.scratch, e), expected) << length;
    }
}

TEST(CorrelatePairs, ManyEntriesOfOneAngleAreAllCompared) {
    // 180 pairs of nearly the same angles: a probe pair's run of entries is
    // longer than one search block, with more candidates than a few, and the
    // four probe pairs' candidates are more than one batch.
    Tables s;
    s.Reference({M(0, 0), M(0, 50)});
    s.Probe({M(0, 0), M(0, 50)});
    for (int k = 0; k < 180; ++k) s.ReferencePair(0, 1, 40 + k / 9, 28 + k % 7, 150);
    for (int i = 0; i < 4; ++i) s.ProbePair(0, 1, 50, 31, 150);
    s.Correlate();
    int best = 0, partner = -1;
    for (int e = 0; e < s.t.referencePairCount; ++e) {
        const PairEntry& r = s.t.referencePairs[e];
        int expected = 0;
        if (e % 2 == 0) {
            const int base = 963 - 44 * std::abs(r.length - 50) - 30 * std::abs(r.angleFirst - 31);
            expected = base > 165 ? (base * 1229 + 512) / 1024 : 0;
        }
        EXPECT_EQ(EntryBest(s.t.scratch, e), expected) << e;
        EXPECT_EQ(EntryPartner(s.t.scratch, e), expected ? 0 : -1) << e;  // the first of equal probe pairs
        if (expected > best) {
            best = expected;
            partner = e;
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ProbeBest(s.t.scratch, i), best);
        EXPECT_EQ(ProbePartner(s.t.scratch, i), partner);
    }
}

TEST(CorrelatePairs, OnlyMutualBestCorrespondencesAreMatched) {
    // Probe pairs 0 and 1 both prefer reference entry 0, which prefers pair 1.
    Tables s;
    s.Reference({M(0, 0), M(0, 50)});
    s.Probe({M(0, 0, 0, 1), M(0, 50, 0, 2), M(100, 0), M(100, 50)});
    s.ReferencePair(0, 1, 50, 30, 150);
    s.ProbePair(0, 1, 50, 30, 150);  // one type differs: 963
    s.ProbePair(2, 3, 50, 30, 150);  // identical: 1156
    s.Correlate();
    EXPECT_EQ(ProbePartner(s.t.scratch, 0), 0);
    EXPECT_EQ(ProbePartner(s.t.scratch, 1), 0);
    ASSERT_EQ(s.t.matchCount, 1);
    EXPECT_EQ(s.t.matches[0].probe, 1);
    EXPECT_EQ(s.t.matches[0].reference, 0);
    EXPECT_EQ(s.t.matches[0].similarity, 1156);
}

TEST(CorrelatePairs, EqualSimilaritiesKeepTheEarlierPartner) {
    Tables s;
    s.Reference({M(0, 0), M(0, 50)});
    s.Probe({M(0, 0), M(0, 50), M(100, 0), M(100, 50)});
    s.ReferencePair(0, 1, 50, 30, 150);
    s.ProbePair(0, 1, 50, 30, 150);
    s.ProbePair(2, 3, 50, 30, 150);
    s.Correlate();
    ASSERT_EQ(s.t.matchCount, 1);
    EXPECT_EQ(s.t.matches[0].probe, 0);
}

TEST(CorrelatePairs, AReferencePairKeepsOnlyItsBetterDirection) {
    struct Case {
        int firstType;  // of probe minutia 0: 2 lowers the even entry's similarity to 963
        int expectedEntry, expectedProbe;
    } cases[] = {{2, 1, 1}, {1, 0, 0}};  // on a tie the even entry stays
    for (const Case& c : cases) {
        Tables s;
        s.Reference({M(0, 0), M(0, 50)});
        s.Probe({M(0, 0, 0, c.firstType), M(0, 50), M(100, 50), M(100, 0)});
        s.ReferencePair(0, 1, 50, 30, 150);
        s.ProbePair(0, 1, 50, 30, 150);  // corresponds to entry 0
        s.ProbePair(2, 3, 50, 150, 30);  // corresponds to entry 1, the reverse
        s.Correlate();
        ASSERT_EQ(s.t.matchCount, 1) << c.firstType;
        EXPECT_EQ(s.t.matches[0].reference, c.expectedEntry);
        EXPECT_EQ(s.t.matches[0].probe, c.expectedProbe);
    }
}

TEST(CorrelatePairs, RotationVotesWrapToBelow240) {
    Tables s;
    s.Reference({M(0, 0, 10), M(0, 50, 100)});
    s.Probe({M(0, 0, 250), M(0, 50, 95)});  // a direction byte above 239
    s.ReferencePair(0, 1, 50, 30, 150);
    s.ProbePair(0, 1, 50, 30, 150);
    s.Correlate();
    ASSERT_EQ(s.t.matchCount, 1);
    for (int n = 0; n < 240; ++n)
        EXPECT_EQ(s.t.scratch.rotationHistogram[n], n == 0 || n == 5 ? 1156 : 0) << n;
}

TEST(CorrelatePairs, AReferenceThatIsNotPreparedGivesNoMatch) {
    Tables s;
    s.Reference({M(0, 0), M(0, 50)});
    s.Probe({M(0, 0), M(0, 50)});
    s.ReferencePair(0, 1, 50, 30, 150);
    s.ProbePair(0, 1, 50, 30, 150);
    IndexReferencePairs(s.t);
    s.t.referenceReady = 0;
    CorrelatePairs(s.t);
    EXPECT_EQ(s.t.matchCount, 0);
}

TEST(CorrelatePairs, ALastEntryWithoutItsReverseKeepsItsPartner) {
    // A table placed by hand with an odd count: entry 2 has no entry 3.
    for (int stale : {0, 2047 << 8 | 255}) {
        Tables s;
        s.Reference({M(0, 0), M(0, 50), M(100, 0), M(100, 50)});
        s.Probe({M(0, 0), M(0, 50), M(100, 0), M(100, 50)});
        s.ReferencePair(0, 1, 50, 30, 150);
        s.t.referencePairs[s.t.referencePairCount++] = PairEntry{2, 3, 60, 0, 90, 200};
        s.ProbePair(0, 1, 50, 30, 150);
        s.ProbePair(2, 3, 60, 90, 200);
        s.t.scratch.entryKey[3] = stale;  // whatever the slot past the table held
        s.Correlate();
        ASSERT_EQ(s.t.matchCount, 2) << stale;
        EXPECT_EQ(s.t.matches[1].reference, 2);
        EXPECT_EQ(s.t.matches[1].probe, 1);
        EXPECT_EQ(s.t.matches[1].similarity, 1156);
    }
}

TEST(FindRotation, SmoothsCircularlyAndTakesTheFirstPeak) {
    struct Case {
        std::vector<std::pair<int, int>> bins;
        int expected;
    } cases[] = {{{}, 0}, {{{7, 1}}, 7}, {{{239, 3}}, 239}, {{{10, 1}, {12, 1}}, 10}, {{{0, 1}, {236, 2}}, 236}};
    for (const Case& c : cases) {
        Tables s;
        for (const auto& b : c.bins) s.t.scratch.rotationHistogram[b.first] = b.second;
        EXPECT_EQ(FindRotation(s.t.scratch), c.expected);
    }
    Tables s;
    s.t.scratch.rotationHistogram[0] = 1;
    FindRotation(s.t.scratch);
    const int expected[9] = {1, 2, 4, 8, 16, 8, 4, 2, 1};  // bins 236..239, 0..4
    for (int k = -4; k <= 4; ++k) EXPECT_EQ(s.t.scratch.rotationHistogram[WrapDirection(k)], expected[k + 4]);
    EXPECT_EQ(s.t.scratch.rotationHistogram[5], 0);
    EXPECT_EQ(s.t.scratch.rotationHistogram[235], 0);
}

TEST(RotateProbe, TurnsAboutTheProbeCentreInTheSenseOfDirections) {
    struct Case {
        int rotation;
        int32_t x, y;        // offset from the centre
        int32_t ex, ey;      // after the turn
        int direction, expectedDirection;
    } cases[] = {
        {60, 10, 0, 0, 10, 200, 20},      {120, 10, 0, -10, 0, 250, 130},  {180, 10, 0, 0, -10, 100, 40},
        {30, 10, 0, 7, 7, 0, 30},         {30, -10, 0, -7, -7, 0, 30},     {0, 10, 3, 10, 3, 250, 250},
        {60, -7, 12, -12, -7, 239, 59},
    };
    for (const Case& c : cases) {
        Tables s;
        s.Probe({M(100 + c.x, 50 + c.y, c.direction), M(100, 50, 5)});
        s.t.probeCentreX = 100;
        s.t.probeCentreY = 50;
        s.ProbePair(0, 1, 20, 0, 0, 200);
        RotateProbe(s.t, c.rotation);
        EXPECT_EQ(s.t.probe.minutiae[0].x, 100 + c.ex) << c.rotation;
        EXPECT_EQ(s.t.probe.minutiae[0].y, 50 + c.ey) << c.rotation;
        EXPECT_EQ(s.t.probe.minutiae[0].direction, c.expectedDirection) << c.rotation;
        EXPECT_EQ(s.t.probe.minutiae[1].x, 100);
        EXPECT_EQ(s.t.probePairs[0].segment, c.rotation ? WrapDirection(200 + c.rotation) : 200);
    }
}

// One correspondence between reference pair (0, 1) and probe pair (0, 1) with
// the given positions and segment directions; VoteTranslation's verdict.
struct VoteCase {
    const char* name;
    int32_t r1x, r1y, r2x, r2y, p1x, p1y, p2x, p2y;
    int refSegment, probeSegment;
    int tx, ty;  // expected bins, -1 when dropped
};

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
        s.t.matches[0] = PairMatch{0, 0, 700};
        s.t.matchCount = 1;
        int32_t xl, xh, yl, yh;
        VoteTranslation(s.t, xl, xh, yl, yh);
        if (c.tx < 0) {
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
    void Add(int refFirst, int refSecond, int probeFirst, int probeSecond, int32_t similarity) {
        const int q = t.matchCount++;
        t.referencePairs[2 * q] = PairEntry{static_cast<uint8_t>(refFirst), static_cast<uint8_t>(refSecond), 30, 0, 0, 0};
        t.probePairs[q] = PairEntry{static_cast<uint8_t>(probeFirst), static_cast<uint8_t>(probeSecond), 30, 0, 0, 0};
        t.matches[q] = PairMatch{static_cast<int16_t>(2 * q), static_cast<int16_t>(q), similarity};
        t.kept[q] = static_cast<int16_t>(q);
    }
};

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
        s.Probe({M(100 + c.ex, 100 + c.ey), M(100, 150)});
        s.Add(0, 1, 0, 1, 1000);
        s.t.referencePairCount = 2;
        s.t.probePairCount = 1;
        const int32_t score = VerifyAndScore(s.t, s.t.result, false);
        EXPECT_EQ(s.t.matchCount, c.accepted ? 1 : 0) << c.ex << "," << c.ey;
        EXPECT_EQ(score, c.accepted ? (36 * 2000 + 512) / 1024 : 0) << c.ex << "," << c.ey;
    }
}

TEST(VerifyAndScore, LargePairTablesScaleTheSumDown) {
    struct Case {
        int32_t referenceEntries, probePairs, expected;
    } cases[] = {{100, 50, 703}, {400, 200, 176}, {101, 51, 693}, {101, 50, 703 - 3}, {2, 1, 703}};
    for (const Case& c : cases) {
        VerifySetup s;
        s.Reference({M(0, 0), M(0, 50)});
        s.Probe({M(0, 0), M(0, 50)});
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
    s.t.referencePairCount = 100;
    s.t.probePairCount = 50;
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
    s.t.result.pairCount = 77;
    const int32_t score = VerifyAndScore(s.t, s.t.result, true);
    EXPECT_EQ(score, (36 * 2 * 2800 + 512) / 1024);
    EXPECT_EQ(s.t.matchCount, 4);
    EXPECT_EQ(s.t.kept[2], 3) << "accepted correspondences are compacted to the front";
    const int expectedRef[] = {0, 1, 2, 3, 4}, expectedProbe[] = {0, 1, 2, 0, 3};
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
    for (int i = 0; i < 60; ++i) l.minutiae[l.count++] = M(0, 0);
    s.t.reference = l;
    s.t.probe = l;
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
    for (int a = 0; a < 120; ++a)
        for (int b = a + 1; b < 120; ++b)
            EXPECT_FALSE(s.t.result.referenceIndex[a] == s.t.result.referenceIndex[b] &&
                         s.t.result.probeIndex[a] == s.t.result.probeIndex[b]);
}

}  // namespace
}  // namespace quorvane

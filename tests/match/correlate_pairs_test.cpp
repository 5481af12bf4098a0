// SPDX-License-Identifier: Apache-2.0
// Pair correspondence and the rotation: the similarity of candidates, the
// bucket walk, mutual bests, the rotation histogram and the turn of the probe.
#include "alignment_fixture.h"

namespace quorvane {
namespace {

// One probe pair against one reference pair. The probe's types stay at 1 and the reference's vary,
// while the attributes vary on the probe side alone.
struct SimilarityCase {
    const char* name;
    int probeLength, probeA, probeB;
    int refLength, refA, refB;
    int refType1, refType2;
    // The low six bits carry the orientation spread and the bits from 6 up the ridge period, so 15
    // | 20 << 6 means spread 15 and period 20.
    int probeAttr1, probeAttr2;
    int expected;  // 0: no correspondence
};

// The base is 963, less 44 for each step of length and 30 for each step of angle. With both types
// equal it is scaled by 1229/1024: longer by 12 gives 963 - 528 = 435, then 522. Spreads and
// periods scale the result further, the two ends added together: the numbers fit 1156 * 17 / 32 =
// 614 for spread 15 and 1156 * 9 / 40 = 260 for period 31.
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
        // Constructing Tables clears the shared static work area, so no case sees the tables or
        // bests of the one before.
        Tables s;
        s.Reference({M(0, 0, 0, c.refType1), M(0, 50, 0, c.refType2)});
        s.Probe({M(0, 0, 0, 1, c.probeAttr1), M(0, 50, 0, 1, c.probeAttr2)});
        s.ReferencePair(0, 1, c.refLength, c.refA, c.refB);
        s.ProbePair(0, 1, c.probeLength, c.probeA, c.probeB);
        s.Correlate();
        EXPECT_EQ(ProbeBest(s.t.scratch, 0), c.expected) << c.name;
        // The partner is an index into the reference entries. Entry 0 is the pair as given; entry
        // 1, its reverse, has the angles swapped to about 150 and 30 and is too far off to
        // correspond.
        EXPECT_EQ(ProbePartner(s.t.scratch, 0), c.expected ? 0 : -1) << c.name;
        EXPECT_EQ(s.t.matchCount, c.expected ? 1 : 0) << c.name;
    }
}

TEST(CorrelatePairs, TheBucketWalkCoversLengthsWithinTwelve) {
    Tables s;
    s.Reference({M(0, 0), M(0, 50)});
    s.Probe({M(0, 0), M(0, 50)});
    // 38 and 62 are the last lengths inside the window around 50, 37 and 63 the first outside, and
    // 30 and 70 lie well clear of it.
    for (int length : {30, 37, 38, 45, 62, 63, 70}) s.ReferencePair(0, 1, length, 30, 150);
    s.ProbePair(0, 1, 50, 30, 150);
    s.Correlate();
    // Steps by two because odd entries are the reverses, whose swapped angles do not correspond
    // here.
    for (int e = 0; e < s.t.referencePairCount; e += 2) {
        const int length = s.t.referencePairs[e].length;
        // For length 45 this is 963 - 220 = 743, scaled and rounded to 892.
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
    // Gives lengths 40 to 59 and angles 28 to 34, so the forward entries all lie within 10 and 3
    // steps of the probe pair and are real candidates.
    for (int k = 0; k < 180; ++k) s.ReferencePair(0, 1, 40 + k / 9, 28 + k % 7, 150);
    for (int i = 0; i < 4; ++i) s.ProbePair(0, 1, 50, 31, 150);
    s.Correlate();
    int best = 0, partner = -1;
    for (int e = 0; e < s.t.referencePairCount; ++e) {
        const PairEntry& r = s.t.referencePairs[e];
        int expected = 0;
        if (e % 2 == 0) {
            const int base = 963 - 44 * std::abs(r.length - 50) - 30 * std::abs(r.angleFirst - 31);
            // The limit applies to the base before the type scaling. That is why a base of 135 is
            // rejected in the similarity table above.
            expected = base > 165 ? (base * 1229 + 512) / 1024 : 0;
        }
        EXPECT_EQ(EntryBest(s.t.scratch, e), expected) << e;
        EXPECT_EQ(EntryPartner(s.t.scratch, e), expected ? 0 : -1) << e;  // the first of equal probe pairs
        // A strict comparison keeps the earliest of equal entries, as the code under test must.
        // The best here is k = 94, with length 50 and angle 31: entry 188 at 1156.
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
    // Probe pair 0 is dropped, not given a second choice: a match needs both sides to name each
    // other as best.
    ASSERT_EQ(s.t.matchCount, 1);
    EXPECT_EQ(s.t.matches[0].probe, 1);
    EXPECT_EQ(s.t.matches[0].reference, 0);
    EXPECT_EQ(s.t.matches[0].similarity, 1156);
}

// Both probe pairs reach 1156 with entry 0, so a later one may replace the stored partner just
// when it is strictly better.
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

// A reference pair is stored twice, forward and reversed, and must not be matched through both.
// With type 2 on probe minutia 0 the forward entry gets 963 and the reverse 1156, so entry 1
// stays; with equal values entry 0 does.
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

// Each end votes for reference direction minus probe direction, modulo 240, with the similarity as
// weight: 10 - 250 = -240 goes to bin 0 and 100 - 95 to bin 5. An unwrapped -240 would index
// outside the histogram.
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
    // Calls the two steps of Tables::Correlate separately, so that the ready flag can be cleared
    // between them.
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
        // Written directly because ReferencePair adds the reverse as well, which would make the
        // count even.
        s.t.referencePairs[s.t.referencePairCount++] = PairEntry{2, 3, 60, 0, 90, 200};
        s.ProbePair(0, 1, 50, 30, 150);
        s.ProbePair(2, 3, 60, 90, 200);
        // Entry 2 would normally be weighed against its reverse in slot 3. That slot lies past the
        // count, so a zero and a large leftover must lead to the same matches.
        s.t.scratch.entryKey[3] = stale;  // whatever the slot past the table held
        s.Correlate();
        ASSERT_EQ(s.t.matchCount, 2) << stale;
        EXPECT_EQ(s.t.matches[1].reference, 2);
        EXPECT_EQ(s.t.matches[1].probe, 1);
        EXPECT_EQ(s.t.matches[1].similarity, 1156);
    }
}

// Votes are smoothed around the circle before the peak is taken. Equal votes in bins 10 and 12
// give both 16 + 4 = 20, and the lower bin wins. Bins 236 and 0 reach each other across the wrap:
// 236 gets 2 * 16 + 1 = 33. An empty histogram gives 0.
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
    // A single vote makes the smoothing weights readable, since FindRotation writes the smoothed
    // values back into the histogram.
    s.t.scratch.rotationHistogram[0] = 1;
    FindRotation(s.t.scratch);
    const int expected[9] = {1, 2, 4, 8, 16, 8, 4, 2, 1};  // bins 236..239, 0..4
    for (int k = -4; k <= 4; ++k) EXPECT_EQ(s.t.scratch.rotationHistogram[WrapDirection(k)], expected[k + 4]);
    // Bins 5 and 235 are five steps away, just beyond the reach of the weights.
    EXPECT_EQ(s.t.scratch.rotationHistogram[5], 0);
    EXPECT_EQ(s.t.scratch.rotationHistogram[235], 0);
}

// A full turn is 240 steps, so 60 is a quarter turn taking (x, y) to (-y, x), and 30 moves (10, 0)
// to 7.07 on both axes, stored as 7. Negative results must come out symmetrical: -7.07 becomes -7,
// not -8.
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
        // The second minutia sits on the centre itself and must not move.
        s.Probe({M(100 + c.x, 50 + c.y, c.direction), M(100, 50, 5)});
        s.t.probeCentreX = 100;
        s.t.probeCentreY = 50;
        s.ProbePair(0, 1, 20, 0, 0, 200);
        RotateProbe(s.t, c.rotation);
        EXPECT_EQ(s.t.probe.minutiae[0].x, 100 + c.ex) << c.rotation;
        EXPECT_EQ(s.t.probe.minutiae[0].y, 50 + c.ey) << c.rotation;
        EXPECT_EQ(s.t.probe.minutiae[0].direction, c.expectedDirection) << c.rotation;
        EXPECT_EQ(s.t.probe.minutiae[1].x, 100);
        // Pair segments turn along with the minutiae, 200 + 60 becoming 20. With rotation 0
        // nothing is touched, so even the direction byte 250 stays unwrapped.
        EXPECT_EQ(s.t.probePairs[0].segment, c.rotation ? WrapDirection(200 + c.rotation) : 200);
    }
}

}  // namespace
}  // namespace quorvane

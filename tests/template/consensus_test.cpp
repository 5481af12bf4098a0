// SPDX-License-Identifier: Apache-2.0
// The consensus of three impressions: the output phases on constructed lists
// and pair lists, and whole consensus records (its pieces:
// consensus_pieces_test.cpp).
#include "consensus_test_fixture.h"

namespace quorvane {
namespace {

// ------------------------------------------------------- MergeMatchedMinutiae

Minutia Distinct(int i, int impression) {
    // The values depend on both the index and the impression, so a merge that picked a wrong
    // partner would show in the result. Distinct(4, 2) is at (82, 26) with direction (124 + 100) %
    // 240 = 224, type 1 and attributes 6 << 6 | 12. The lower measure 3 * i fits its 6 bits up to
    // i = 21; beyond that it runs into the upper one, which matters only where the attributes are
    // compared.
    return M(20 * i + impression, 7 * i - impression, (31 * i + 50 * impression) % 240, 1 + (i + impression) % 2,
             (i + impression) << 6 | (3 * i));
}

// The three slots are built so that every pair exercises one rule of the merge: a repeated pivot
// minutia, a pivot minutia without a J partner, and pairs with one side already taken. The phases
// depend on each other through the taken marks, so their order decides the outcome.
TEST(MergeMatchedMinutiae, MergesThroughThePivotThenPivotAndJThenHAndJ) {
    Area a;
    const ConsensusRoles roles{0, 1, 2};
    for (int impression = 0; impression < 3; ++impression)
        for (int i = 0; i < 5; ++i) a.w.lists[impression].minutiae[a.w.lists[impression].count++] = Distinct(i, impression);
    const MinutiaList& p = a.w.lists[0];
    const MinutiaList& h = a.w.lists[1];
    const MinutiaList& j = a.w.lists[2];
    a.w.slots[SlotIndex(0, 1)].result = Pairs({{0, 0}, {1, 1}, {0, 2}});
    a.w.slots[SlotIndex(0, 2)].result = Pairs({{0, 1}, {0, 2}, {2, 0}});
    // {0, 3} finds H 0 taken and marks J 3; {3, 0} finds J 0 taken by the pivot-J phase and marks
    // H 3. By the time {3, 2} is reached H 3 is therefore taken, and no minutia may come of it.
    // {4, 4} is the one pair here with both sides still free.
    a.w.slots[SlotIndex(1, 2)].result = Pairs({{0, 3}, {3, 0}, {3, 2}, {4, 4}});

    MergeMatchedMinutiae(a.w.lists, a.w.slots, roles, a.w.taken, a.w.output);

    // The order is part of what is checked: pivot-H pairs in slot order, then pivot-J, then H-J.
    const Minutia expected[] = {
        MergeThreeWay(p.minutiae[0], h.minutiae[0], j.minutiae[1]),  // the first pivot-J pair of pivot minutia 0
        MergeTwoWay(p.minutiae[1], h.minutiae[1]),                   // pivot minutia 1 has no J partner
        MergeThreeWay(p.minutiae[0], h.minutiae[2], j.minutiae[1]),  // a pivot minutia in two pairs gives two
        MergeTwoWay(p.minutiae[2], j.minutiae[0]),                   // pivot-J pairs of taken pivot minutiae are skipped
        MergeTwoWay(h.minutiae[4], j.minutiae[4]),                   // H-J pairs with a taken side only take the other
    };
    ASSERT_EQ(a.w.output.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameMinutia(a.w.output.minutiae[i], expected[i])) << i;
    // Taken does not mean present in the output: H 3 and J 3 are marked though no merged minutia
    // contains them, which keeps them out of the later phases. Pivot minutiae 3 and 4 occur in no
    // pair and stay free.
    const uint8_t takenP[5] = {1, 1, 1, 0, 0}, takenH[5] = {1, 1, 1, 1, 1}, takenJ[5] = {1, 1, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.w.taken[0][i], takenP[i]) << i;
        EXPECT_EQ(a.w.taken[1][i], takenH[i]) << i;
        EXPECT_EQ(a.w.taken[2][i], takenJ[i]) << i;
    }
}

TEST(MergeMatchedMinutiae, StopsAtSixtyMinutiae) {
    Area a;
    for (int impression = 0; impression < 3; ++impression)
        for (int i = 0; i < kMaxMinutiae; ++i) a.w.lists[impression].minutiae[a.w.lists[impression].count++] = Distinct(i, impression);
    MatchResult& r1 = a.w.slots[SlotIndex(1, 0)].result;  // pivot 1, H 0, J 2
    // 7 and 60 share no factor, so the first 60 pairs use every pivot and every H minutia once,
    // and the rest repeat them. As a repeated pivot minutia still gives a minutia, the pivot-H
    // phase alone offers more merges than the list can hold.
    for (int i = 0; i < kMaxResultPairs; ++i) {
        r1.referenceIndex[i] = static_cast<int16_t>(i % kMaxMinutiae);
        r1.probeIndex[i] = static_cast<int16_t>((i * 7) % kMaxMinutiae);
    }
    r1.pairCount = kMaxResultPairs;
    // H 5 is already taken through pair 35 (35 * 7 = 245, and 245 % 60 = 5). In a list with room
    // this pair would mark J 5, so a mark of 0 below shows that the H-J phase did nothing at all.
    a.w.slots[SlotIndex(0, 2)].result = Pairs({{5, 5}});
    MergeMatchedMinutiae(a.w.lists, a.w.slots, ConsensusRoles{1, 0, 2}, a.w.taken, a.w.output);
    EXPECT_EQ(a.w.output.count, kMaxMinutiae);
    EXPECT_EQ(a.w.taken[2][5], 0);  // the H-J pair came after the list was full
}

// ------------------------------------------------- AddSingleImpressionMinutiae

// The consensus so far: the corners of a 100-pixel square, direction 0.
void SquareOutput(ConsensusWork& w) {
    // These fill places 0 to 3 of the output, which is why the additions are read from index 4 on.
    w.output = List({M(0, 0), M(100, 0), M(100, 100), M(0, 100)});
}

struct SingleCase {
    const char* what;
    MinutiaList p, h, j;
    std::vector<std::pair<int, int>> added;  // positions appended after the square, in order
};

// The cases sit on both sides of each limit. A pivot minutia is a duplicate up to squared distance
// 40 whatever its direction, and still at 225 when the directions differ by at most 12, counted
// across the seam (228 to 0 is 12). H and J minutiae are held to distance alone, up to 144. For
// example (106, 102) is 36 + 4 = 40 from the corner (100, 100), and (105, 104) is 25 + 16 = 41.
TEST(AddSingleImpressionMinutiae, AddsMinutiaeOutsideTheHullAndApartFromTheConsensus) {
    const SingleCase cases[] = {
        {"pivot at squared distance 40: a duplicate", List({M(106, 102, 100)}), {}, {}, {}},
        {"pivot at 41 with another direction: added", List({M(105, 104, 100)}), {}, {}, {{105, 104}}},
        {"pivot at 225, directions 12 apart: a duplicate", List({M(109, 112, 12)}), {}, {}, {}},
        {"pivot at 225, directions 12 apart over the seam", List({M(109, 112, 228)}), {}, {}, {}},
        {"pivot at 225, directions 13 apart: added", List({M(109, 112, 13)}), {}, {}, {{109, 112}}},
        {"pivot at 244 with the same direction: added", List({M(110, 112, 0)}), {}, {}, {{110, 112}}},
        {"inside the hull", List({M(50, 50, 90)}), {}, {}, {}},
        {"on the hull's edge counts as inside", List({M(100, 50, 90)}), {}, {}, {}},
        {"two pivot minutiae side by side are both added", List({M(150, 50), M(151, 50)}), {}, {}, {{150, 50}, {151, 50}}},
        {"J at squared distance 144: a duplicate", {}, {}, List({M(112, 100)}), {}},
        {"J at 145: added", {}, {}, List({M(112, 101)}), {{112, 101}}},
        {"H at 144 and J at 145", {}, List({M(100, -12)}), List({M(-12, 101)}), {{-12, 101}}},
        {"H is checked against the pivot's additions and their hull",
         List({M(150, 50)}), List({M(150, 60), M(120, 50), M(120, 130)}), {}, {{150, 50}, {120, 130}}},
        {"J is checked against H's additions", {}, List({M(120, 130)}), List({M(125, 135), M(-30, 50)}),
         {{120, 130}, {-30, 50}}},
    };
    for (const SingleCase& c : cases) {
        // A new area for every case: the call appends to the output and sets taken marks, which
        // would otherwise carry over into the next case.
        Area a;
        SquareOutput(a.w);
        a.w.lists[0] = c.p;
        a.w.lists[1] = c.h;
        a.w.lists[2] = c.j;
        AddSingleImpressionMinutiae(a.w.lists, ConsensusRoles{0, 1, 2}, a.w.taken, a.w.output, a.w.hull);
        std::vector<std::pair<int, int>> added;
        for (int i = 4; i < a.w.output.count; ++i) added.emplace_back(a.w.output.minutiae[i].x, a.w.output.minutiae[i].y);
        EXPECT_EQ(added, c.added) << c.what;
    }
}

TEST(AddSingleImpressionMinutiae, SkipsTakenMinutiaeAndMarksAddedOnes) {
    Area a;
    SquareOutput(a.w);
    // Both points are outside the square and far from its corners (squared distance 100 * 100 + 50
    // * 50 = 12500), so the taken mark set below is the sole reason for the first to be left out.
    a.w.lists[2] = List({M(200, 50), M(-100, 50)});
    a.w.taken[2][0] = 1;
    AddSingleImpressionMinutiae(a.w.lists, ConsensusRoles{0, 1, 2}, a.w.taken, a.w.output, a.w.hull);
    ASSERT_EQ(a.w.output.count, 5);
    EXPECT_EQ(a.w.output.minutiae[4].x, -100);
    EXPECT_EQ(a.w.taken[2][1], 1);
}

TEST(AddSingleImpressionMinutiae, WithFewerThanThreeConsensusMinutiaeEverythingIsOutside) {
    Area a;
    a.w.output = List({M(0, 0), M(100, 0)});
    // At squared distance 2500 from both ends it is no duplicate, so only a hull test could reject
    // it, as it does a point on the square's edge.
    a.w.lists[0] = List({M(50, 0, 90)});  // on the segment between the two
    AddSingleImpressionMinutiae(a.w.lists, ConsensusRoles{0, 1, 2}, a.w.taken, a.w.output, a.w.hull);
    EXPECT_EQ(a.w.output.count, 3);
}

TEST(AddSingleImpressionMinutiae, StopsAtSixtyMinutiae) {
    // A full list must take nothing; a list one short must take the first pivot minutia and then
    // refuse both the second and the one from H.
    for (const int start : {kMaxMinutiae, kMaxMinutiae - 1}) {
        Area a;
        for (int i = 0; i < start; ++i) a.w.output.minutiae[a.w.output.count++] = M(i % 8 * 10, i / 8 * 10);
        a.w.lists[0] = List({M(300, 0), M(300, 100)});
        a.w.lists[1] = List({M(-300, 0)});
        AddSingleImpressionMinutiae(a.w.lists, ConsensusRoles{0, 1, 2}, a.w.taken, a.w.output, a.w.hull);
        EXPECT_EQ(a.w.output.count, kMaxMinutiae);
        // With 60 at the start the last place still holds grid point 59, whose x is 59 % 8 * 10 =
        // 30; with 59 it holds the added minutia at x = 300.
        EXPECT_EQ(a.w.output.minutiae[kMaxMinutiae - 1].x, start == kMaxMinutiae ? 30 : 300);
    }
}

// -------------------------------------------------- top-up and the whole list

// Eight pivot minutiae matched with H around (100, 100), then `extra` pivot
// minutiae inside their hull that nothing matched.
void EightMatched(ConsensusWork& w, int extra) {
    // The points lie about 60 pixels from the centre (42 on both axes is 59.4), so their hull
    // encloses the extras.
    const int32_t ring[8][2] = {{160, 100}, {142, 142}, {100, 160}, {58, 142}, {40, 100}, {58, 58}, {100, 40}, {142, 58}};
    w.lists[0] = MinutiaList{};
    w.lists[1] = MinutiaList{};
    for (const auto& r : ring) {
        w.lists[0].minutiae[w.lists[0].count++] = M(r[0], r[1], 30);
        w.lists[1].minutiae[w.lists[1].count++] = M(r[0], r[1], 30);
    }
    // Being inside the hull, the extras are refused as single-impression minutiae, and the top-up
    // is the one step left that can bring them in. With 6 extras the last is at (110, 105), still
    // well inside.
    for (int i = 0; i < extra; ++i) w.lists[0].minutiae[w.lists[0].count++] = M(95 + 3 * i, 100 + i, 90);
    // The paired minutiae are equal, so each merges into itself and the eight matches give eight
    // output minutiae.
    w.slots[SlotIndex(0, 1)].result = Pairs({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
}

TEST(CombineImpressions, TopsUpAShortConsensusWithUntakenPivotMinutiae) {
    {
        Area a;
        EightMatched(a.w, 4);
        EXPECT_EQ(CombineImpressions(a.w, ConsensusRoles{0, 1, 2}), FeatureResult::kOk);
        ASSERT_EQ(a.w.output.count, 12);
        // The topped-up minutiae are copied unchanged, in the order of the pivot's list.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameMinutia(a.w.output.minutiae[8 + i], a.w.lists[0].minutiae[8 + i]));
    }
    {
        Area a;
        EightMatched(a.w, 6);  // the top-up stops at 12
        EXPECT_EQ(CombineImpressions(a.w, ConsensusRoles{0, 1, 2}), FeatureResult::kOk);
        EXPECT_EQ(a.w.output.count, 12);
    }
    {
        Area a;
        EightMatched(a.w, 1);  // 9 minutiae: no consensus
        EXPECT_EQ(CombineImpressions(a.w, ConsensusRoles{0, 1, 2}), FeatureResult::kTooFewMinutiae);
        // On failure the output keeps what was collected, the eight matches and the one extra.
        EXPECT_EQ(a.w.output.count, 9);
    }
}

TEST(TopUpConsensus, LeavesAListOfTenAlone) {
    Area a;
    EightMatched(a.w, 4);
    // No merge has run here to mark pivot minutiae as taken, so it is the length of the list, not
    // a lack of candidates, that must stop the top-up.
    for (int i = 0; i < 10; ++i) a.w.output.minutiae[a.w.output.count++] = M(i, i);
    TopUpConsensus(a.w.lists[0], a.w.taken[0], a.w.output);
    EXPECT_EQ(a.w.output.count, 10);
}

// ------------------------------------------------------------ whole consensus

using consolidation_fixtures::ImpressionRecord;
using consolidation_fixtures::ImpressionSpec;
using synthetic::Record;

// The change is not passed to the call, which has to recover it by matching. A rotation of 12
// steps is 18 degrees, at 240 steps to the turn.
TEST(MoveIntoPivotFrame, BringsATurnedAndShiftedImpressionOntoThePivot) {
    Area a;
    const MinutiaList finger = synthetic::Finger(7, 40);
    synthetic::ImpressionChange change;
    change.rotation = 12;
    change.dx = 14;
    change.dy = -9;
    // Clipping would drop minutiae that leave the image and shift the later indices; without it,
    // minutia i of both lists is the same one, as the loop below needs.
    change.clip = false;
    a.w.lists[0] = finger;
    a.w.lists[1] = synthetic::Impression(finger, 1, change);
    ASSERT_EQ(a.w.lists[1].count, finger.count);
    MoveIntoPivotFrame(a.matcher, a.w.lists, ConsensusRoles{0, 1, 2});
    for (int i = 0; i < finger.count; ++i) {
        // The tolerance leaves room for rounding: Impression has already rounded the turned
        // positions to whole pixels.
        EXPECT_NEAR(a.w.lists[1].minutiae[i].x, finger.minutiae[i].x, 3) << i;
        EXPECT_NEAR(a.w.lists[1].minutiae[i].y, finger.minutiae[i].y, 3) << i;
        EXPECT_LE(AngularDifference(a.w.lists[1].minutiae[i].direction, finger.minutiae[i].direction), 2) << i;
    }
}

TEST(BuildConsensusRecord, WritesTheConsensusOverTheFirstRecordWithQualityEight) {
    auto area = std::make_unique<WorkArea>();
    Record a = ImpressionRecord({3, 1, 15, 3, consolidation_fixtures::Part::kWhole, 4, 6, -5});
    const Record b = ImpressionRecord({3, 2, 15, 3, consolidation_fixtures::Part::kWhole, -6, -8, 3});
    const Record c = ImpressionRecord({3, 3, 15, 3, consolidation_fixtures::Part::kWhole, 2, 0, 9});
    // The first record is both input and output, so its old content has to be kept for the
    // comparison.
    const Record a0 = a, b0 = b, c0 = c;
    ASSERT_EQ(BuildConsensusRecord(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).consensus, a.data(), b.data(), c.data()), FeatureResult::kOk);
    EXPECT_EQ(b, b0);
    EXPECT_EQ(c, c0);
    EXPECT_NE(a, a0);
    MinutiaList list;
    uint8_t quality[kMaxMinutiae];
    ASSERT_EQ(DecodeRecord(a.data(), list, quality), FeatureResult::kOk);
    EXPECT_GE(list.count, kMinConsensusMinutiae);
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(quality[i], 8) << i;
}

// Merging equal minutiae must give the same minutia: three at x = 50 give (150 + 1) / 3 = 50. The
// result is compared with the list from before the encoding, so the way through the record must be
// exact as well.
TEST(BuildConsensusRecord, OfThreeEqualImpressionsKeepsTheFingersOwnMinutiae) {
    auto area = std::make_unique<WorkArea>();
    const MinutiaList finger = synthetic::Finger(11, 36);
    Record a = synthetic::Encode(finger);
    const Record b = a, c = a;
    ASSERT_EQ(BuildConsensusRecord(ConsolidationWorkOf(*area).matcher, ConsolidationWorkOf(*area).consensus, a.data(), b.data(), c.data()), FeatureResult::kOk);
    MinutiaList list;
    ASSERT_EQ(DecodeRecord(a.data(), list, nullptr), FeatureResult::kOk);
    std::vector<int> seen(static_cast<size_t>(finger.count), 0);
    for (int i = 0; i < list.count; ++i) {
        int found = -1;
        // Finger keeps its minutiae at least 9 pixels apart, so no two share a position and at
        // most one can match.
        for (int k = 0; k < finger.count; ++k)
            if (SameMinutia(list.minutiae[i], finger.minutiae[k])) found = k;
        ASSERT_GE(found, 0) << "consensus minutia " << i << " is not one of the finger's";
        EXPECT_EQ(++seen[static_cast<size_t>(found)], 1) << "minutia " << found << " twice";
    }
    // Some loss in matching is allowed: of 36 minutiae at least 27 must remain.
    EXPECT_GE(list.count, finger.count * 3 / 4);
}

TEST(BuildConsensusRecord, FailsWithoutChangingTheRecords) {
    auto area = std::make_unique<WorkArea>();
    const Record good = ImpressionRecord({3, 1, 15, 3});
    Record broken = good;
    broken[3] = 5;  // too few minutiae: does not decode
    // Good records that decode but do not match, so the failure comes from the choice of the
    // pivot: it needs an impression that scores at least 200 against both others.
    const Record unrelated1 = ImpressionRecord({5901, 1, 10, 3}), unrelated2 = ImpressionRecord({7902, 1, 10, 3});
    struct Case {
        const char* what;
        Record a, b, c;
        FeatureResult why;
    } cases[] = {
        {"first record does not decode", broken, good, good, FeatureResult::kBadMinutiaCount},
        {"third record does not decode", good, good, broken, FeatureResult::kBadMinutiaCount},
        {"three unrelated fingers", good, unrelated1, unrelated2, FeatureResult::kNoPivot},
    };
    // The cases share one work area, so each runs on whatever the one before left in it.
    ConsolidationWork& w = ConsolidationWorkOf(*area);
    for (Case& c : cases) {
        const Record a0 = c.a;
        EXPECT_EQ(BuildConsensusRecord(w.matcher, w.consensus, c.a.data(), c.b.data(), c.c.data()), c.why) << c.what;
        EXPECT_EQ(c.a, a0) << c.what;
    }
}

}  // namespace
}  // namespace quorvane

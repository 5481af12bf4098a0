// The consensus of three impressions: its merge rules, the reconciliation of
// the two directions of a comparison, the pivot, the output phases on
// constructed lists and pair lists, and whole consensus records.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "match/matcher.h"
#include "support/consolidation_fixtures.h"
#include "support/minutia_lists.h"
#include "support/synthetic_records.h"
#include "template/consensus/consensus.h"
#include "template/consolidation_work.h"

namespace quorvane {
namespace {

using test::List;
using test::M;
using test::Pairs;
using test::SameMinutia;

struct Area {
    std::unique_ptr<WorkArea> area = std::make_unique<WorkArea>();
    MatcherTables& matcher = ConsolidationWorkOf(*area).matcher;
    ConsensusWork& w = ConsolidationWorkOf(*area).consensus;
    Area() { w = ConsensusWork{}; }
};

// ---------------------------------------------------------------- merge rules

struct ThreeWayCase {
    Minutia a, b, c;
    int32_t x, y, direction, type, attributes;
};

TEST(ConsensusMerge, ThreeWayRoundsToNearestAndWrapsDirections) {
    const ThreeWayCase cases[] = {
        // Positions: (sum + 1) / 3 for sums of zero or more, (sum - 1) / 3 below.
        {M(0, 0), M(0, 0), M(1, -1), 0, 0, 0, 1, 0},
        {M(1, -1), M(1, -1), M(0, 0), 1, -1, 0, 1, 0},
        {M(4, -4), M(1, -1), M(0, 0), 2, -2, 0, 1, 0},
        {M(2, -2), M(1, -1), M(1, -1), 1, -1, 0, 1, 0},
        // Directions: a spread of 120 or more counts those from 120 on as negative.
        {M(0, 0, 230), M(0, 0, 10), M(0, 0, 0), 0, 0, 0, 1, 0},
        {M(0, 0, 10), M(0, 0, 20), M(0, 0, 31), 0, 0, 20, 1, 0},
        {M(0, 0, 100), M(0, 0, 219), M(0, 0, 200), 0, 0, 173, 1, 0},  // spread 119: plain
        {M(0, 0, 120), M(0, 0, 0), M(0, 0, 0), 0, 0, 200, 1, 0},      // spread 120: -120 / 3
        {M(0, 0, 239), M(0, 0, 238), M(0, 0, 1), 0, 0, 239, 1, 0},
        // Type: the majority.
        {M(0, 0, 0, 1), M(0, 0, 0, 1), M(0, 0, 0, 2), 0, 0, 0, 1, 0},
        {M(0, 0, 0, 2), M(0, 0, 0, 1), M(0, 0, 0, 2), 0, 0, 0, 2, 0},
        // Attributes: each 6-bit measure (sum + 1) / 3.
        {M(0, 0, 0, 1, 10 << 6 | 0), M(0, 0, 0, 1, 11 << 6 | 0), M(0, 0, 0, 1, 11 << 6 | 1), 0, 0, 0, 1, 11 << 6 | 0},
        {M(0, 0, 0, 1, 4095), M(0, 0, 0, 1, 4095), M(0, 0, 0, 1, 4095), 0, 0, 0, 1, 4095},
    };
    for (const ThreeWayCase& c : cases) {
        const Minutia m = MergeThreeWay(c.a, c.b, c.c);
        EXPECT_EQ(m.x, c.x);
        EXPECT_EQ(m.y, c.y);
        EXPECT_EQ(m.direction, c.direction) << int{c.a.direction} << " " << int{c.b.direction} << " " << int{c.c.direction};
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.attributes, c.attributes);
    }
}

struct TwoWayCase {
    Minutia a, b;
    int32_t x, y, direction, type, attributes;
};

TEST(ConsensusMerge, TwoWayTruncatesAndWrapsDirections) {
    const TwoWayCase cases[] = {
        {M(-3, 3), M(0, 0), -1, 1, 0, 1, 0},  // halves truncate toward zero
        {M(-1, 1), M(-2, 2), -1, 1, 0, 1, 0},
        {M(0, 0, 235), M(0, 0, 5), 0, 0, 0, 1, 0},
        {M(0, 0, 119), M(0, 0, 0), 0, 0, 59, 1, 0},   // differ by 119: plain
        {M(0, 0, 120), M(0, 0, 0), 0, 0, 180, 1, 0},  // differ by 120: -120 / 2 + 240
        {M(0, 0, 200), M(0, 0, 10), 0, 0, 225, 1, 0},
        {M(0, 0, 239), M(0, 0, 0), 0, 0, 0, 1, 0},    // -1 / 2 truncates to 0
        {M(0, 0, 0, 1), M(0, 0, 0, 2), 0, 0, 0, 1, 0},  // an ending and a bifurcation: an ending
        {M(0, 0, 0, 2), M(0, 0, 0, 1), 0, 0, 0, 1, 0},
        {M(0, 0, 0, 2), M(0, 0, 0, 2), 0, 0, 0, 2, 0},
        {M(0, 0, 0, 1, 10 << 6 | 63), M(0, 0, 0, 1, 13 << 6 | 0), 0, 0, 0, 1, 11 << 6 | 31},
    };
    for (const TwoWayCase& c : cases) {
        const Minutia m = MergeTwoWay(c.a, c.b);
        EXPECT_EQ(m.x, c.x);
        EXPECT_EQ(m.y, c.y);
        EXPECT_EQ(m.direction, c.direction) << int{c.a.direction} << " " << int{c.b.direction};
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.attributes, c.attributes);
    }
}

// ------------------------------------------------------------ ReconcilePairings

using PairList = std::vector<std::pair<int, int>>;

PairList PairsOf(const MatchResult& r) {
    PairList p;
    for (int32_t i = 0; i < r.pairCount; ++i) p.emplace_back(r.referenceIndex[i], r.probeIndex[i]);
    return p;
}

PairList Mirror(const PairList& p) {
    PairList m;
    for (const auto& [a, b] : p) m.emplace_back(b, a);
    return m;
}

struct ReconcileCase {
    const char* what;
    PairList x, y;  // x: (k, j) pairs; y: (j, k) pairs
    PairList expected;
};

MatchResult ResultOf(const PairList& p, int32_t score) {
    MatchResult r{};
    for (const auto& [a, b] : p) {
        r.referenceIndex[r.pairCount] = static_cast<int16_t>(a);
        r.probeIndex[r.pairCount] = static_cast<int16_t>(b);
        ++r.pairCount;
    }
    r.score = static_cast<int16_t>(score);
    return r;
}

TEST(ReconcilePairings, KeepsAgreedAndOneSidedPairsAndDropsConflictingJMinutiae) {
    const ReconcileCase cases[] = {
        {"both directions agree", {{0, 0}, {1, 1}}, {{1, 1}, {0, 0}}, {{0, 0}, {1, 1}}},
        {"a pair only y reports is appended", {{0, 0}}, {{0, 0}, {2, 3}}, {{0, 0}, {3, 2}}},
        {"k minutia paired differently in x: its x partner is dropped", {{0, 0}, {1, 1}}, {{0, 0}, {2, 1}}, {{0, 0}}},
        {"j minutia paired differently in x: it is dropped", {{0, 0}, {1, 1}}, {{1, 5}}, {{0, 0}}},
        {"a dropped j minutia loses all its pairs", {{0, 2}, {1, 2}, {3, 4}}, {{2, 5}}, {{3, 4}}},
        {"a later x pair overwrites an earlier one", {{0, 1}, {0, 2}}, {{1, 0}}, {{0, 1}}},
        {"appends do not update the partners", {}, {{2, 3}, {2, 3}}, {{3, 2}, {3, 2}}},
        {"nothing reported", {}, {}, {}},
    };
    Area a;
    for (const ReconcileCase& c : cases) {
        MatchResult x = ResultOf(c.x, 300), y = ResultOf(c.y, 250);
        x.dx = 7;
        y.rotation = 9;
        ReconcilePairings(a.w.pairing, x, y);
        EXPECT_EQ(PairsOf(x), c.expected) << c.what;
        EXPECT_EQ(PairsOf(y), Mirror(c.expected)) << c.what;
        EXPECT_EQ(x.score, 300) << c.what;
        EXPECT_EQ(y.score, 250) << c.what;
        EXPECT_EQ(x.dx, 7);
        EXPECT_EQ(y.rotation, 9);
    }
}

TEST(ReconcilePairings, StopsAppendingAtTheCapacityOfThePairList) {
    Area a;
    // x is full of one pair; y reports 120 pairs of other minutiae.
    PairList full(kMaxResultPairs, {0, 0}), many;
    for (int i = 0; i < kMaxResultPairs; ++i) many.emplace_back(1 + i % 59, 1 + (i * 7) % 59);
    MatchResult x = ResultOf(full, 500), y = ResultOf(many, 400);
    ReconcilePairings(a.w.pairing, x, y);
    EXPECT_EQ(x.pairCount, kMaxResultPairs);
    EXPECT_EQ(PairsOf(x), full);
    EXPECT_EQ(x.score, 500);
    EXPECT_EQ(y.score, 400);
    EXPECT_EQ(PairsOf(y), Mirror(full));

    // 100 pairs and 40 to append: 20 fit. A conflict reported after the list
    // is full still drops the pairs of its j minutia.
    PairList hundred(100, {0, 0}), appended;
    for (int i = 0; i < 40; ++i) appended.emplace_back(1 + i, 1 + i);
    PairList y2 = appended;
    y2.emplace_back(5, 0);  // k minutia 0 is paired with j minutia 0 in x: j minutia 0 is dropped
    MatchResult x2 = ResultOf(hundred, 0), yr2 = ResultOf(y2, 0);
    ReconcilePairings(a.w.pairing, x2, yr2);
    PairList expected;
    for (int i = 0; i < 20; ++i) expected.emplace_back(1 + i, 1 + i);
    EXPECT_EQ(PairsOf(x2), expected);
    EXPECT_EQ(PairsOf(yr2), Mirror(expected));
}

// ------------------------------------------------------------------ ChoosePivot

struct PivotCase {
    std::array<int32_t, 6> scores;  // slots 0 to 1, 0 to 2, 1 to 0, 1 to 2, 2 to 0, 2 to 1
    int32_t pivot;                  // -1: none
};

TEST(ChoosePivot, TakesTheEligibleImpressionWithTheLargestSum) {
    const PivotCase cases[] = {
        {{200, 200, 0, 0, 0, 0}, 0},          // 200 is enough
        {{200, 199, 0, 0, 0, 0}, -1},         // 199 is not
        {{199, 900, 900, 199, 0, 0}, -1},
        {{300, 300, 300, 300, 0, 0}, 0},      // equal sums: the lower-numbered
        {{300, 300, 301, 300, 0, 0}, 1},
        {{0, 0, 0, 0, 200, 200}, 2},
        {{0, 0, 400, 400, 500, 300}, 1},      // equal sums of 1 and 2
        {{900, 100, 250, 250, 260, 240}, 1},  // 0 is not eligible whatever its sum
    };
    for (const PivotCase& c : cases) {
        MatchSlot slots[kMatchSlots] = {};
        for (int i = 0; i < kMatchSlots; ++i) slots[i].result.score = static_cast<int16_t>(c.scores[static_cast<size_t>(i)]);
        ConsensusRoles roles{-1, -1, -1};
        const int found = ChoosePivot(slots, roles);
        EXPECT_EQ(found, c.pivot >= 0 ? 1 : 0);
        if (c.pivot < 0) continue;
        EXPECT_EQ(roles.pivot, c.pivot);
        // H is the lower-numbered of the other two, J the higher.
        EXPECT_EQ(roles.h, c.pivot == 0 ? 1 : 0);
        EXPECT_EQ(roles.j, c.pivot == 2 ? 1 : 2);
    }
}

TEST(ConsensusSlots, AreOrderedByReferenceThenProbe) {
    EXPECT_EQ(SlotIndex(0, 1), 0);
    EXPECT_EQ(SlotIndex(0, 2), 1);
    EXPECT_EQ(SlotIndex(1, 0), 2);
    EXPECT_EQ(SlotIndex(1, 2), 3);
    EXPECT_EQ(SlotIndex(2, 0), 4);
    EXPECT_EQ(SlotIndex(2, 1), 5);
}

// ------------------------------------------------------- MergeMatchedMinutiae

Minutia Distinct(int i, int impression) {
    return M(20 * i + impression, 7 * i - impression, (31 * i + 50 * impression) % 240, 1 + (i + impression) % 2,
             (i + impression) << 6 | (3 * i));
}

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
    a.w.slots[SlotIndex(1, 2)].result = Pairs({{0, 3}, {3, 0}, {3, 2}, {4, 4}});

    MergeMatchedMinutiae(a.w.lists, a.w.slots, roles, a.w.taken, a.w.output);

    const Minutia expected[] = {
        MergeThreeWay(p.minutiae[0], h.minutiae[0], j.minutiae[1]),  // the first pivot-J pair of pivot minutia 0
        MergeTwoWay(p.minutiae[1], h.minutiae[1]),                   // pivot minutia 1 has no J partner
        MergeThreeWay(p.minutiae[0], h.minutiae[2], j.minutiae[1]),  // a pivot minutia in two pairs gives two
        MergeTwoWay(p.minutiae[2], j.minutiae[0]),                   // pivot-J pairs of taken pivot minutiae are skipped
        MergeTwoWay(h.minutiae[4], j.minutiae[4]),                   // H-J pairs with a taken side only take the other
    };
    ASSERT_EQ(a.w.output.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(SameMinutia(a.w.output.minutiae[i], expected[i])) << i;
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
    for (int i = 0; i < kMaxResultPairs; ++i) {
        r1.referenceIndex[i] = static_cast<int16_t>(i % kMaxMinutiae);
        r1.probeIndex[i] = static_cast<int16_t>((i * 7) % kMaxMinutiae);
    }
    r1.pairCount = kMaxResultPairs;
    a.w.slots[SlotIndex(0, 2)].result = Pairs({{5, 5}});
    MergeMatchedMinutiae(a.w.lists, a.w.slots, ConsensusRoles{1, 0, 2}, a.w.taken, a.w.output);
    EXPECT_EQ(a.w.output.count, kMaxMinutiae);
    EXPECT_EQ(a.w.taken[2][5], 0);  // the H-J pair came after the list was full
}

// ------------------------------------------------- AddSingleImpressionMinutiae

// The consensus so far: the corners of a 100-pixel square, direction 0.
void SquareOutput(ConsensusWork& w) {
    w.output = List({M(0, 0), M(100, 0), M(100, 100), M(0, 100)});
}

struct SingleCase {
    const char* what;
    MinutiaList p, h, j;
    std::vector<std::pair<int, int>> added;  // positions appended after the square, in order
};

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
    a.w.lists[0] = List({M(50, 0, 90)});  // on the segment between the two
    AddSingleImpressionMinutiae(a.w.lists, ConsensusRoles{0, 1, 2}, a.w.taken, a.w.output, a.w.hull);
    EXPECT_EQ(a.w.output.count, 3);
}

TEST(AddSingleImpressionMinutiae, StopsAtSixtyMinutiae) {
    for (const int start : {kMaxMinutiae, kMaxMinutiae - 1}) {
        Area a;
        for (int i = 0; i < start; ++i) a.w.output.minutiae[a.w.output.count++] = M(i % 8 * 10, i / 8 * 10);
        a.w.lists[0] = List({M(300, 0), M(300, 100)});
        a.w.lists[1] = List({M(-300, 0)});
        AddSingleImpressionMinutiae(a.w.lists, ConsensusRoles{0, 1, 2}, a.w.taken, a.w.output, a.w.hull);
        EXPECT_EQ(a.w.output.count, kMaxMinutiae);
        EXPECT_EQ(a.w.output.minutiae[kMaxMinutiae - 1].x, start == kMaxMinutiae ? 30 : 300);
    }
}

// -------------------------------------------------- top-up and the whole list

// Eight pivot minutiae matched with H around (100, 100), then `extra` pivot
// minutiae inside their hull that nothing matched.
void EightMatched(ConsensusWork& w, int extra) {
    const int32_t ring[8][2] = {{160, 100}, {142, 142}, {100, 160}, {58, 142}, {40, 100}, {58, 58}, {100, 40}, {142, 58}};
    w.lists[0] = MinutiaList{};
    w.lists[1] = MinutiaList{};
    for (const auto& r : ring) {
        w.lists[0].minutiae[w.lists[0].count++] = M(r[0], r[1], 30);
        w.lists[1].minutiae[w.lists[1].count++] = M(r[0], r[1], 30);
    }
    for (int i = 0; i < extra; ++i) w.lists[0].minutiae[w.lists[0].count++] = M(95 + 3 * i, 100 + i, 90);
    w.slots[SlotIndex(0, 1)].result = Pairs({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
}

TEST(CombineImpressions, TopsUpAShortConsensusWithUntakenPivotMinutiae) {
    {
        Area a;
        EightMatched(a.w, 4);
        EXPECT_EQ(CombineImpressions(a.w, ConsensusRoles{0, 1, 2}), FeatureResult::kOk);
        ASSERT_EQ(a.w.output.count, 12);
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
        EXPECT_EQ(a.w.output.count, 9);
    }
}

TEST(TopUpConsensus, LeavesAListOfTenAlone) {
    Area a;
    EightMatched(a.w, 4);
    for (int i = 0; i < 10; ++i) a.w.output.minutiae[a.w.output.count++] = M(i, i);
    TopUpConsensus(a.w.lists[0], a.w.taken[0], a.w.output);
    EXPECT_EQ(a.w.output.count, 10);
}

// ------------------------------------------------------------ whole consensus

using consolidation_fixtures::ImpressionRecord;
using consolidation_fixtures::ImpressionSpec;
using synthetic::Record;

TEST(MoveIntoPivotFrame, BringsATurnedAndShiftedImpressionOntoThePivot) {
    Area a;
    const MinutiaList finger = synthetic::Finger(7, 40);
    synthetic::ImpressionChange change;
    change.rotation = 12;
    change.dx = 14;
    change.dy = -9;
    change.clip = false;
    a.w.lists[0] = finger;
    a.w.lists[1] = synthetic::Impression(finger, 1, change);
    ASSERT_EQ(a.w.lists[1].count, finger.count);
    MoveIntoPivotFrame(a.matcher, a.w.lists, ConsensusRoles{0, 1, 2});
    for (int i = 0; i < finger.count; ++i) {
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
        for (int k = 0; k < finger.count; ++k)
            if (SameMinutia(list.minutiae[i], finger.minutiae[k])) found = k;
        ASSERT_GE(found, 0) << "consensus minutia " << i << " is not one of the finger's";
        EXPECT_EQ(++seen[static_cast<size_t>(found)], 1) << "minutia " << found << " twice";
    }
    EXPECT_GE(list.count, finger.count * 3 / 4);
}

TEST(BuildConsensusRecord, FailsWithoutChangingTheRecords) {
    auto area = std::make_unique<WorkArea>();
    const Record good = ImpressionRecord({3, 1, 15, 3});
    Record broken = good;
    broken[3] = 5;  // too few minutiae: does not decode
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
    ConsolidationWork& w = ConsolidationWorkOf(*area);
    for (Case& c : cases) {
        const Record a0 = c.a;
        EXPECT_EQ(BuildConsensusRecord(w.matcher, w.consensus, c.a.data(), c.b.data(), c.c.data()), c.why) << c.what;
        EXPECT_EQ(c.a, a0) << c.what;
    }
}

}  // namespace
}  // namespace quorvane

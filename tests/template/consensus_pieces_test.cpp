// SPDX-License-Identifier: Apache-2.0
// The pieces of the consensus: its merge rules, the reconciliation of the two
// directions of a comparison, the pivot and the order of the slots.
#include "consensus_test_fixture.h"

namespace quorvane {
namespace {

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

}  // namespace
}  // namespace quorvane

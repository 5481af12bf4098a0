// SPDX-License-Identifier: Apache-2.0
// Neighbour pair tables: which neighbours each minutia links, the thinning of
// crowded rows, the entry fields and the order of both directions (the index
// over them: match_reference_index_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "core/geometry.h"
#include "match/matcher.h"
#include "match/pair_tables.h"
#include "match/small_tables.h"
#include "support/match_support.h"
#include "support/synthetic_records.h"

namespace quorvane {
namespace {

using matchtest::List;
using matchtest::M;

struct Fixture {
    WorkArea area;
    PairEntry one[kMaxPairs];
    PairEntry both[kMaxReferenceEntries];
};

Fixture& F() {
    static Fixture f;
    return f;
}

TEST(BuildPairTable, LinksMinutiaeTwentyToOneHundredTwentyPixelsApart) {
    struct Case {
        int32_t dx, dy;
        bool linked;
    } cases[] = {{20, 0, true},    {19, 0, false},   {12, 16, true},  {0, -20, true},  {120, 0, true},
                 {120, 1, false},  {121, 0, false},  {0, -120, true}, {84, 84, true},  {85, 85, false},
                 {-119, 10, true}, {10, -121, false}};
    for (const Case& c : cases) {
        const MinutiaList l = List({M(300, 300), M(300 + c.dx, 300 + c.dy), M(-200, -200)});
        EXPECT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false), c.linked ? 1 : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().both, true), c.linked ? 2 : 0) << c.dx << "," << c.dy;
    }
}

TEST(BuildPairTable, PlacedListsWithFarCoordinatesStayInsideTheTables) {
    // Lists that consolidation places need not come from a record.
    const MinutiaList l = List({M(15990, 0), M(50000, 30), M(INT32_MAX, INT32_MIN), M(INT32_MIN, INT32_MAX),
                                M(-16020, -15990), M(-16000, -16000), M(0, 0), M(25, 0)});
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_LT(F().one[i].segment, 240);
        EXPECT_GE(F().one[i].length, 20);
        EXPECT_LE(F().one[i].length, 120);
    }
    WorkArea& area = F().area;
    MatcherTables& t = MatcherTablesOf(area);
    ClearMatcher(t);
    t.reference = l;
    t.probe = l;
    if (PrepareReference(t)) MatchProbe(t, t.result, true);
    EXPECT_GE(n, 1);
}

TEST(BuildPairTable, NeedsThreeMinutiae) {
    EXPECT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, List({M(0, 0), M(30, 0)}), F().one, false), 0);
    EXPECT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, MinutiaList{}, F().one, false), 0);
    EXPECT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, List({M(0, 0), M(30, 0), M(500, 500)}), F().one, false), 1);
}

TEST(BuildPairTable, EntryFieldsAndTheReversedEntry) {
    // (30, 40) from the first minutia: length 50, segment direction 35.
    const MinutiaList l = List({M(0, 0, 10), M(30, 40, 200), M(600, 600)});
    ASSERT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false), 1);
    const PairEntry& e = F().one[0];
    EXPECT_EQ(e.first, 0);
    EXPECT_EQ(e.second, 1);
    EXPECT_EQ(e.length, 50);
    EXPECT_EQ(e.segment, 35);
    EXPECT_EQ(e.angleFirst, 25);    // 35 - 10
    EXPECT_EQ(e.angleSecond, 195);  // 35 + 120 - 200 = -45
    ASSERT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().both, true), 2);
    const PairEntry& r = F().both[1];
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.length, 50);
    EXPECT_EQ(r.segment, 155);
    EXPECT_EQ(r.angleFirst, 195);
    EXPECT_EQ(r.angleSecond, 25);
}

TEST(BuildPairTable, DirectionBytesAbove239StillGiveAnglesBelow240) {
    const MinutiaList l = List({M(0, 0, 250), M(30, 40, 255), M(600, 600)});
    ASSERT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false), 1);
    EXPECT_EQ(F().one[0].angleFirst, 25);   // 35 - 250 = -215
    EXPECT_EQ(F().one[0].angleSecond, 140); // 35 + 120 - 255 = -100
}

// Minutia 0 at (300, 300) with neighbours on a ring at the given radii, at
// 360 / n degree steps from the given start angle; neighbours two steps apart
// on the ring are more than 120 pixels apart, so every neighbour has few links.
MinutiaList Ring(const std::vector<double>& radii, double startDegrees = 0) {
    MinutiaList l{};
    l.minutiae[l.count++] = M(300, 300);
    const double step = 2 * 3.14159265358979 / static_cast<double>(radii.size());
    for (size_t i = 0; i < radii.size(); ++i) {
        const double a = startDegrees * 3.14159265358979 / 180 + step * static_cast<double>(i);
        l.minutiae[l.count++] = M(300 + static_cast<int32_t>(std::lround(radii[i] * std::cos(a))),
                                  300 + static_cast<int32_t>(std::lround(radii[i] * std::sin(a))));
    }
    return l;
}

int32_t SquaredDistance(const MinutiaList& l, int a, int b) {
    const int32_t dx = l.minutiae[a].x - l.minutiae[b].x, dy = l.minutiae[a].y - l.minutiae[b].y;
    return dx * dx + dy * dy;
}

// Neighbours that row 0 kept: the pairs seen from minutia 0 (row 0 is
// generated first); and the pairs of minutia 0 seen from the other end.
std::set<int> SeenFromZero(const PairEntry* e, int32_t n) {
    std::set<int> s;
    for (int32_t i = 0; i < n; ++i)
        if (e[i].first == 0) s.insert(e[i].second);
    return s;
}
std::set<int> SeenTowardsZero(const PairEntry* e, int32_t n) {
    std::set<int> s;
    for (int32_t i = 0; i < n; ++i)
        if (e[i].second == 0) s.insert(e[i].first);
    return s;
}

TEST(BuildPairTable, EightNeighboursAreAllKept) {
    const MinutiaList l = Ring({100, 103, 106, 109, 112, 115, 118, 119});
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    EXPECT_EQ(SeenFromZero(F().one, n), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(BuildPairTable, NinthNeighbourIsDroppedFromItsOwnRowOnly) {
    // 40-degree steps at radius 100..117: the farthest is neighbour 5.
    const MinutiaList l = Ring({100, 102, 104, 106, 117, 108, 110, 112, 114});
    for (int k = 1; k <= 9; ++k) {
        if (k != 5) {
            ASSERT_LT(SquaredDistance(l, 0, k), SquaredDistance(l, 0, 5));
        }
    }
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    EXPECT_EQ(SeenFromZero(F().one, n), (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9}));
    // Neighbour 5 has three links and keeps minutia 0: the pair is seen from 5.
    EXPECT_EQ(SeenTowardsZero(F().one, n), (std::set<int>{5}));
}

TEST(BuildPairTable, AmongEqualFarthestTheLowerPositionIsDropped) {
    // Neighbours 2 and 9 mirror each other about the x axis: equal distances, the largest.
    const MinutiaList l = Ring({100, 115, 101, 102, 103, 104, 105, 106, 115});
    ASSERT_EQ(SquaredDistance(l, 0, 2), SquaredDistance(l, 0, 9));
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    EXPECT_EQ(SeenFromZero(F().one, n), (std::set<int>{1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(SeenTowardsZero(F().one, n), (std::set<int>{2}));
}

// Minutia 0 at (300, 300) and neighbours at the given offsets from it.
MinutiaList Around(std::initializer_list<std::pair<int32_t, int32_t>> offsets) {
    MinutiaList l{};
    l.minutiae[l.count++] = M(300, 300);
    for (const auto& o : offsets) l.minutiae[l.count++] = M(300 + o.first, 300 + o.second);
    return l;
}

TEST(BuildPairTable, FromSixteenNeighboursTiesAtTheCutRadiusDropHigherPositions) {
    // A ring of 16 (each neighbour has at most 7 links). By IntegerSqrt six lie
    // below 110, four (4, 5, 8, 9) at 110 and six above. At 110 the lower
    // positions lie farther by squared distance, so only the rule by whole
    // radii and list position keeps 4 and 5.
    const MinutiaList l = Around({{100, 5}, {92, 44}, {69, 76}, {41, 103}, {-11, 110}, {-45, 93}, {-78, 70},
                                  {-103, 39}, {-110, -3}, {-95, -45}, {-77, -86}, {-39, -110}, {6, -117},
                                  {51, -107}, {86, -77}, {110, -39}});
    for (int k : {4, 5, 8, 9}) ASSERT_EQ(IntegerSqrt(SquaredDistance(l, 0, k)), 110) << k;
    ASSERT_GT(SquaredDistance(l, 0, 4), SquaredDistance(l, 0, 8));
    ASSERT_GT(SquaredDistance(l, 0, 5), SquaredDistance(l, 0, 9));
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    EXPECT_EQ(SeenFromZero(F().one, n), (std::set<int>{1, 2, 3, 6, 7, 10, 4, 5}));
    EXPECT_EQ(SeenTowardsZero(F().one, n), (std::set<int>{8, 9, 11, 12, 13, 14, 15, 16}));
}

TEST(BuildPairTable, NineToFifteenNeighboursAreThinnedBySquaredDistance) {
    // Ten neighbours, again four (4, 5, 8, 9) at radius 110, the lower
    // positions farther: now the nearest by squared distance stay.
    const MinutiaList l = Around({{100, 5}, {79, 64}, {27, 99}, {-41, 103}, {-95, 57}, {-103, -5}, {-81, -66},
                                  {-30, -106}, {36, -104}, {89, -57}});
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    EXPECT_EQ(SeenFromZero(F().one, n), (std::set<int>{1, 2, 3, 6, 7, 10, 8, 9}));
    EXPECT_EQ(SeenTowardsZero(F().one, n), (std::set<int>{4, 5}));
}

TEST(BuildPairTable, AtMostTwoHundredPairsFromTheEarliestMinutiae) {
    MinutiaList l{};
    for (int i = 0; i < 60; ++i) l.minutiae[l.count++] = M(25 * (i % 8), 25 * (i / 8));
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    ASSERT_EQ(n, kMaxPairs);
    for (int32_t i = 1; i < n; ++i) EXPECT_LE(F().one[i - 1].first, F().one[i].first);
    EXPECT_LT(F().one[n - 1].first, 59);
    for (int32_t i = 0; i < n; ++i) EXPECT_LT(F().one[i].first, 50) << "the latest minutiae contribute no pair";
    ASSERT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().both, true), kMaxReferenceEntries);
}

TEST(BuildPairTable, BothDirectionsSortByLengthWithTiesInReverseGenerationOrder) {
    const MinutiaList l = synthetic::Finger(42, 45);
    const int32_t n = BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().one, false);
    ASSERT_GT(n, 100);
    ASSERT_EQ(BuildPairTable(MatcherTablesOf(F().area).scratch, l, F().both, true), 2 * n);
    std::vector<std::pair<int, int>> expected;
    for (int len = 20; len <= 120; ++len)
        for (int32_t p = n - 1; p >= 0; --p)
            if (F().one[p].length == len) expected.emplace_back(F().one[p].first, F().one[p].second);
    for (int32_t p = 0; p < n; ++p) {
        EXPECT_EQ(F().both[2 * p].first, expected[static_cast<size_t>(p)].first) << p;
        EXPECT_EQ(F().both[2 * p].second, expected[static_cast<size_t>(p)].second) << p;
        EXPECT_EQ(F().both[2 * p + 1].first, F().both[2 * p].second);
        EXPECT_EQ(F().both[2 * p + 1].angleFirst, F().both[2 * p].angleSecond);
        EXPECT_EQ(F().both[2 * p + 1].segment, ReverseDirection(F().both[2 * p].segment));
    }
}

}  // namespace
}  // namespace quorvane

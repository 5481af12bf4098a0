// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/convex_hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

using Point = std::pair<int32_t, int32_t>;
using Points = std::vector<Point>;

// Builds the input for a wrap, which then works in place: SetOf fills x, y and count,
// WrapConvexHull replaces them with the hull, and Vertices reads that back. The garbage fill
// matters because make_unique alone value-initializes the set, and zeros could hide a read of a
// working array before it is written.
std::unique_ptr<HullPointSet> SetOf(const Points& points) {
    auto set = std::make_unique<HullPointSet>();
    std::memset(set.get(), 0x5A, sizeof *set);  // working arrays start as garbage
    // Has to follow the fill, which overwrites count as well.
    set->count = static_cast<int32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        set->x[i] = points[i].first;
        set->y[i] = points[i].second;
    }
    return set;
}

// Lists the first count entries in their stored order. A count of zero or less gives an empty
// list.
Points Vertices(const HullPointSet& set) {
    Points v;
    for (int32_t i = 0; i < set.count; ++i) v.emplace_back(set.x[i], set.y[i]);
    return v;
}

// Returns the vertices in the order of the wrap, which the tests compare exactly. The returned
// number and the stored count must also agree.
Points Hull(const Points& points) {
    auto set = SetOf(points);
    const int32_t n = WrapConvexHull(*set);
    EXPECT_EQ(n, set->count);
    return Vertices(*set);
}

// Each expected hull starts at the smallest x, with the smallest y among equals, and first heads
// toward larger x along the low-y side. Points in the middle of an edge are vertices too, nearest
// first: (10, 2) comes before (10, 7) on the way to (10, 10).
TEST(WrapConvexHull, VertexOrderOfKnownSets) {
    struct Case {
        const char* what;
        Points points, hull;
    } cases[] = {
        {"square with an inner point", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"start found anywhere", {{5, 5}, {10, 10}, {0, 10}, {10, 0}, {0, 0}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"point in the middle of the top edge",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 0}},
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
        // Nearer to the start than to (10, 0): the start behind C must not win.
        {"edge point near the start",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 0}},
         {{0, 0}, {3, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"edge points nearest first",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {10, 7}, {10, 2}, {6, 10}},
         {{0, 0}, {10, 0}, {10, 2}, {10, 7}, {10, 10}, {6, 10}, {0, 10}}},
        {"triangle", {{0, 0}, {4, 8}, {8, 0}}, {{0, 0}, {8, 0}, {4, 8}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hull(c.points), c.hull) << c.what;
}

// Equal points count as one place, so the hull can have fewer vertices than the set has points,
// down to a single one when all of them coincide.
TEST(WrapConvexHull, DuplicatesNeverBecomeExtraVertices) {
    struct Case {
        const char* what;
        Points points, hull;
    } cases[] = {
        {"every corner twice",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"start three times", {{0, 0}, {0, 0}, {10, 0}, {0, 0}, {5, 8}}, {{0, 0}, {10, 0}, {5, 8}}},
        // The second (3, 3) lies behind C when the wrap reaches (1, 3): as a
        // candidate it would keep the search for the next vertex going forever.
        {"duplicate of an earlier vertex behind C",
         {{1, 2}, {2, 3}, {1, 3}, {3, 3}, {3, 3}, {0, 3}},
         {{0, 3}, {1, 2}, {3, 3}, {2, 3}, {1, 3}}},
        {"two places", {{0, 0}, {0, 0}, {5, 5}}, {{0, 0}, {5, 5}}},
        {"one place", {{4, 4}, {4, 4}, {4, 4}}, {{4, 4}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hull(c.points), c.hull) << c.what;
}

// The first two cases hold the same points in different orders and must give the same hull. With
// four points on a line the wrap ends after three vertices and leaves out the far end, such as
// (20, 20); the line of three keeps all its points.
TEST(WrapConvexHull, CollinearSetsKeepPointsOfTheirLine) {
    struct Case {
        Points points, hull;
    } cases[] = {
        {{{0, 0}, {10, 10}, {5, 5}, {20, 20}}, {{0, 0}, {5, 5}, {10, 10}}},
        {{{0, 0}, {20, 20}, {10, 10}, {5, 5}}, {{0, 0}, {5, 5}, {10, 10}}},
        {{{0, 1}, {1, 0}, {-2, 3}, {2, -1}}, {{-2, 3}, {0, 1}, {1, 0}}},
        {{{3, 0}, {3, 9}, {3, 4}}, {{3, 0}, {3, 4}, {3, 9}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hull(c.points), c.hull);
}

// The wrap works on 3 to 61 points. For other counts it returns the count as given and touches
// neither count nor points, and PointInHull then finds nothing inside, even with 62 points.
TEST(WrapConvexHull, SetsOutsideTheCapacityAreLeftAlone) {
    for (int32_t n : {0, 1, 2, 62, -3}) {
        Points points;
        for (int32_t i = 0; i < (n > 0 ? n : 0); ++i) points.emplace_back(i * 7 % 13, i * i);
        auto set = SetOf(points);
        // SetOf stores the number of points, which would be 0 for -3, so the count under test is
        // put in by hand.
        set->count = n;
        EXPECT_EQ(WrapConvexHull(*set), n);
        EXPECT_EQ(set->count, n);
        EXPECT_EQ(Vertices(*set), n > 0 ? points : Points{});
        EXPECT_FALSE(PointInHull(*set, 0, 0)) << n;
    }
}

// On the curve y = x * x no three points share a line and each is a corner, so the largest
// accepted set must come back with all 61 vertices.
TEST(WrapConvexHull, SixtyOnePointsAllOnTheHull) {
    Points points;
    for (int32_t i = 0; i < 61; ++i) points.emplace_back(i, i * i);
    auto set = SetOf(points);
    EXPECT_EQ(WrapConvexHull(*set), 61);
    EXPECT_EQ(std::set<Point>(points.begin(), points.end()).size(), 61u);
    for (const auto& p : points) EXPECT_TRUE(PointInHull(*set, p.first, p.second));
    // (30, 900) is a vertex. One step down leaves the hull; one step up is inside, because the
    // closing edge from (60, 3600) to (0, 0) passes far above, at y = 1800.
    EXPECT_FALSE(PointInHull(*set, 30, 30 * 30 - 1));
    EXPECT_TRUE(PointInHull(*set, 30, 30 * 30 + 1));
}

// The boundary belongs to the hull: an edge point such as (10, 5) and the corners count as inside,
// and one step beyond any side does not.
TEST(PointInHull, InsideOnTheBoundaryAndOutside) {
    auto set = SetOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}});
    ASSERT_EQ(WrapConvexHull(*set), 4);
    struct Case {
        int32_t x, y;
        bool inside;
    } cases[] = {{5, 5, true},   {10, 5, true},  {0, 0, true},   {10, 10, true},
                 {11, 5, false}, {5, -1, false}, {-1, 5, false}, {5, 11, false}};
    for (const Case& c : cases) EXPECT_EQ(PointInHull(*set, c.x, c.y), c.inside) << c.x << "," << c.y;
}

// Two points are below the wrap's minimum and stay as they are. PointInHull then refuses even the
// points themselves.
TEST(PointInHull, FewerThanThreeVerticesContainNothing) {
    auto set = SetOf({{0, 0}, {10, 10}});
    EXPECT_EQ(WrapConvexHull(*set), 2);
    EXPECT_EQ(Vertices(*set), (Points{{0, 0}, {10, 10}}));
    for (const auto& p : Points{{0, 0}, {10, 10}, {5, 5}, {3, 8}}) EXPECT_FALSE(PointInHull(*set, p.first, p.second));
}

TEST(PointInHull, ACollinearHullContainsItsWholeLine) {
    // Every edge value of a point on the line is 0, so the steps count it as
    // inside, (20, 20) beyond the last vertex included.
    auto set = SetOf({{0, 0}, {10, 10}, {5, 5}, {20, 20}});
    ASSERT_EQ(WrapConvexHull(*set), 3);
    EXPECT_TRUE(PointInHull(*set, 7, 7));
    EXPECT_TRUE(PointInHull(*set, 20, 20));
    EXPECT_TRUE(PointInHull(*set, -4, -4));
    // One step off the line is enough to be outside: the point lies on one side of the edges going
    // out and on the other side of the edge that leads back.
    EXPECT_FALSE(PointInHull(*set, 5, 6));
    EXPECT_FALSE(PointInHull(*set, 6, 5));
}

TEST(ConvexHull, ExtremeCoordinatesAreExact) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    // Differences between these coordinates reach 2^32 - 1, and a product of two such differences
    // does not fit in 64 signed bits, so plain int64_t arithmetic would overflow. (0, 0) is inside
    // and drops out, while (hi, 0) lies on the right edge and stays.
    auto set = SetOf({{0, 0}, {hi, hi}, {lo, hi}, {hi, lo}, {lo, lo}, {hi, 0}});
    ASSERT_EQ(WrapConvexHull(*set), 5);
    EXPECT_EQ(Vertices(*set), (Points{{lo, lo}, {hi, lo}, {hi, 0}, {hi, hi}, {lo, hi}}));
    EXPECT_TRUE(PointInHull(*set, 0, 0));
    EXPECT_TRUE(PointInHull(*set, lo, lo));
    EXPECT_TRUE(PointInHull(*set, hi, hi - 1));

    // A triangle only one unit high at its right end. At x = 1 its lower edge runs at about y =
    // 0.5, so (1, 0) misses it by half a unit and any rounding could change the answer.
    auto thin = SetOf({{lo, lo}, {hi, hi}, {hi, hi - 1}});
    ASSERT_EQ(WrapConvexHull(*thin), 3);
    EXPECT_TRUE(PointInHull(*thin, 0, 0));  // on the long edge
    EXPECT_FALSE(PointInHull(*thin, 0, 1));  // just above it
    EXPECT_FALSE(PointInHull(*thin, 1, 0));  // just below the sliver's other edge
}

TEST(SignOfProductDifference, ExactAtTheLimits) {
    // The largest difference two int32_t coordinates can have. With it m * m - m * (m - 1) is just
    // m, so the sign must be 1 although neither product fits in int64_t.
    const int64_t m = (int64_t{1} << 32) - 1;
    struct Case {
        int64_t a, b, c, d;
        int expected;
    } cases[] = {
        {m, m, m, m - 1, 1}, {m, m - 1, m, m, -1}, {m, m, m, m, 0},     {-m, m, m, m, -1}, {-m, m, -m, m, 0},
        {-m, m, -m, m - 1, -1}, {-m, m - 1, -m, m, 1}, {0, m, 0, -m, 0}, {0, 5, 1, 1, -1}, {3, -4, -6, 2, 0},
        {-m, -m, m, m, 0}, {m, -m, 0, 9, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignOfProductDifference(c.a, c.b, c.c, c.d), c.expected) << c.a << "*" << c.b << "-" << c.c << "*" << c.d;
}

// Tests every pair of points against p[0], because p[0] may occur more than once: for (0, 0), (0,
// 0), (5, 0), (0, 5) the pairs with the second point all give 0, and only the last pair gives 25.
// The subtractions are done in int32_t, so the coordinates must stay small, as they do in the
// random sets.
bool Collinear(const Points& p) {
    for (size_t i = 1; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j) {
            const int64_t s = int64_t{p[j].second - p[0].second} * (p[i].first - p[0].first) -
                              int64_t{p[j].first - p[0].first} * (p[i].second - p[0].second);
            if (s != 0) return false;
        }
    return true;
}

// Random sets, dense with duplicates and collinear points: the wrap ends, its
// vertices are distinct input points, and a set that spans an area contains
// every one of its points.
TEST(ConvexHull, RandomSetsGiveTrueHulls) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        // Every tenth round has 3 to 61 points, the whole range the wrap accepts; the others have
        // 3 to 12.
        const int n = 3 + static_cast<int>(rng() % (round % 10 == 0 ? 59u : 10u));
        // A small span forces duplicates and shared lines: span 2 leaves only nine places, x from
        // -1 to 1 and y from 0 to 2. The wide spans give mostly distinct points.
        const int span = std::initializer_list<int>{2, 3, 5, 10, 60, 700}.begin()[round % 6];
        Points points;
        for (int i = 0; i < n; ++i)
            points.emplace_back(static_cast<int32_t>(rng() % static_cast<uint32_t>(span + 1)) - span / 2,
                                static_cast<int32_t>(rng() % static_cast<uint32_t>(span + 1)));
        auto set = SetOf(points);
        const int32_t h = WrapConvexHull(*set);
        // One vertex is possible even here, when all the points fall on the same place.
        ASSERT_GE(h, 1);
        ASSERT_LE(h, n);
        const Points hull = Vertices(*set);
        ASSERT_EQ(std::set<Point>(hull.begin(), hull.end()).size(), hull.size());
        for (const auto& v : hull) ASSERT_NE(std::find(points.begin(), points.end(), v), points.end());
        // A set on one line may have fewer than three vertices, and PointInHull then contains
        // nothing, so the checks below apply only to sets that span an area.
        if (Collinear(points)) continue;
        ASSERT_GE(h, 3);
        for (const auto& p : points) ASSERT_TRUE(PointInHull(*set, p.first, p.second)) << round;
    }
}

}  // namespace
}  // namespace quorvane

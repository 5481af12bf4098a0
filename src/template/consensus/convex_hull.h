// SPDX-License-Identifier: Apache-2.0
// Convex hull of minutia positions by gift wrapping, and the test whether a
// position lies inside it. Integer arithmetic on pixel coordinates (x to the
// right, y downwards); the hull runs clockwise as an image is shown.
#pragma once

#include <cstdint>

namespace quorvane {

inline constexpr int32_t kHullCapacity = 62;  // points a set holds
inline constexpr int32_t kHullMaxInput = 61;  // PointInHull repeats vertex 0 after the last

struct HullPointSet {
    int32_t count;              // points; after WrapConvexHull the hull vertices
    int32_t x[kHullCapacity];   // after WrapConvexHull the vertices in order
    int32_t y[kHullCapacity];
    // Working arrays of WrapConvexHull.
    int32_t hullX[66];
    int32_t hullY[66];
    uint8_t taken[kHullCapacity];  // already a vertex, or at the place of one
    int8_t side[kHullCapacity];    // side class against the current line
    int32_t negativeCount;
    int32_t onLineCount;
    // Working array of PointInHull: the sign of each edge value.
    int32_t edge[kHullCapacity];
};

// Replaces the points of set by its hull vertices and returns their count.
// Fewer than 3 points, or more than 61, are left as they are.
int32_t WrapConvexHull(HullPointSet& set);

// True when (x, y) lies inside the hull or on its boundary; false when
// outside or when set has fewer than 3 (or more than 61) vertices. Writes
// vertex 0 again after the last one to close the polygon.
[[nodiscard]] bool PointInHull(HullPointSet& set, int32_t x, int32_t y);

// Sign (-1, 0, 1) of a * b - c * d, exact for factors of up to 2^32 - 1 in
// size (differences of any two int32 values).
int SignOfProductDifference(int64_t a, int64_t b, int64_t c, int64_t d);

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The area a set of minutia positions covers, as an octagon: the smallest and
// largest x, y, x + y and x - y over the set. A position lies inside when all
// four of its values lie within their bounds (bounds included).
#pragma once

#include <cstdint>
#include <limits>

namespace quorvane {

// Bounds are 64-bit so that sums and differences of any int32 coordinates
// stay exact; for record coordinates they hold the same values as 32 bits.
struct CoverageOctagon {
    int64_t minX, maxX;
    int64_t minY, maxY;
    int64_t minSum, maxSum;    // x + y
    int64_t minDiff, maxDiff;  // x - y
};

// The octagon of no position: contains nothing; widening it by a position
// gives the octagon of that position alone.
inline CoverageOctagon EmptyOctagon() {
    constexpr int64_t hi = std::numeric_limits<int64_t>::max(), lo = std::numeric_limits<int64_t>::min();
    return CoverageOctagon{hi, lo, hi, lo, hi, lo, hi, lo};
}

inline bool IsEmpty(const CoverageOctagon& o) { return o.minX > o.maxX; }

inline void WidenOctagon(CoverageOctagon& o, int32_t x, int32_t y) {
    const int64_t sum = int64_t{x} + y, diff = int64_t{x} - y;
    if (x < o.minX) o.minX = x;
    if (x > o.maxX) o.maxX = x;
    if (y < o.minY) o.minY = y;
    if (y > o.maxY) o.maxY = y;
    if (sum < o.minSum) o.minSum = sum;
    if (sum > o.maxSum) o.maxSum = sum;
    if (diff < o.minDiff) o.minDiff = diff;
    if (diff > o.maxDiff) o.maxDiff = diff;
}

inline bool OctagonContains(const CoverageOctagon& o, int32_t x, int32_t y) {
    const int64_t sum = int64_t{x} + y, diff = int64_t{x} - y;
    return x >= o.minX && x <= o.maxX && y >= o.minY && y <= o.maxY && sum >= o.minSum && sum <= o.maxSum &&
           diff >= o.minDiff && diff <= o.maxDiff;
}

// The middle half of the octagon: on each of the four quantities the bounds
// move a quarter of the way in, (3 lo + hi) / 4 and (lo + 3 hi) / 4,
// truncating toward zero. An empty octagon stays empty.
inline CoverageOctagon InnerOctagon(const CoverageOctagon& o) {
    if (IsEmpty(o)) return o;
    auto lower = [](int64_t lo, int64_t hi) { return (3 * lo + hi) / 4; };
    auto upper = [](int64_t lo, int64_t hi) { return (lo + 3 * hi) / 4; };
    return CoverageOctagon{lower(o.minX, o.maxX),       upper(o.minX, o.maxX),
                           lower(o.minY, o.maxY),       upper(o.minY, o.maxY),
                           lower(o.minSum, o.maxSum),   upper(o.minSum, o.maxSum),
                           lower(o.minDiff, o.maxDiff), upper(o.minDiff, o.maxDiff)};
}

// Widens the bounds outwards: by axis on x and y, by diagonal on x + y and x - y.
inline void GrowOctagon(CoverageOctagon& o, int64_t axis, int64_t diagonal) {
    if (IsEmpty(o)) return;
    o.minX -= axis;
    o.maxX += axis;
    o.minY -= axis;
    o.maxY += axis;
    o.minSum -= diagonal;
    o.maxSum += diagonal;
    o.minDiff -= diagonal;
    o.maxDiff += diagonal;
}

}  // namespace quorvane

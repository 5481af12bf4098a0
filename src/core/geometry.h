// SPDX-License-Identifier: Apache-2.0
// Direction unit and the table-driven geometry shared by the feature path.
//
// A Direction is 0..239, 240 steps to the full turn (1.5 degrees a step):
// 0 towards increasing x, 60 towards increasing y (rows grow downwards), so
// directions grow clockwise as an image is shown. Everything is integer.
#pragma once

#include <cstdint>

namespace quorvane {

using Direction = uint8_t;
inline constexpr int kDirectionSteps = 240;

extern const uint8_t AngleTable[128 * 128];  // first-quadrant angle, [y * 128 + x]
extern const uint8_t SqrtSeedTable[976];     // seeds of IntegerSqrt in five runs
extern const int32_t SquaresTable[256];      // i * i
extern const int32_t CosTable[240];          // round(16384 cos(2 pi k / 240))
extern const int32_t SinTable[240];          // round(16384 sin(2 pi k / 240))

// Folds the first-quadrant angle e of (dx, dy) into the full turn by the signs.
inline Direction FoldQuadrant(int32_t dx, int32_t dy, int32_t e) {
    int32_t r;
    if (dx > 0)
        r = dy >= 0 ? e : 240 - e;
    else
        r = dy > 0 ? 120 - e : 120 + e;
    return static_cast<Direction>(r == 240 ? 0 : r);
}

inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

// Direction of a vector of any length; components of 128 or more are scaled.
inline Direction DirectionOfVector(int32_t dx, int32_t dy) {
    // 64-bit magnitudes: any int32 component, INT32_MIN included, is valid.
    int64_t ax = dx < 0 ? -int64_t{dx} : dx, ay = dy < 0 ? -int64_t{dy} : dy;
    const int64_t m = ax > ay ? ax : ay;
    if (m >= 128) {
        const int64_t h = m / 2;
        ax = (ax * 127 + h) / m;
        ay = (ay * 127 + h) / m;
    }
    return FoldQuadrant(dx, dy, AngleTable[ay * 128 + ax]);
}

// Direction from (x1, y1) to (x2, y2). Callers keep both differences within
// -127..127; a larger difference takes the scaling path instead of reading
// outside the table, which gives the same answer wherever both are defined.
inline Direction DirectionBetweenPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t dx = x2 - x1, dy = y2 - y1;
    const int32_t ax = Abs32(dx), ay = Abs32(dy);
    if (ax > 127 || ay > 127) return DirectionOfVector(dx, dy);
    return FoldQuadrant(dx, dy, AngleTable[ay * 128 + ax]);
}

// floor(sqrt(n)) for 0..65535, 255 above, -1 for negative n.
inline int32_t IntegerSqrt(int32_t n) {
    if (n < 0) return -1;
    int32_t s;
    if (n < 256)
        s = SqrtSeedTable[n];
    else if (n < 1024)
        s = SqrtSeedTable[256 + n / 16 - 16];
    else if (n < 4096)
        s = SqrtSeedTable[304 + n / 32 - 32];
    else if (n < 16384)
        s = SqrtSeedTable[400 + n / 64 - 64];
    else if (n < 65536)
        s = SqrtSeedTable[592 + n / 128 - 128];
    else
        s = 255;
    return SquaresTable[s] > n ? s - 1 : s;
}

// Any integer brought into 0..239 (the mathematical remainder, never negative).
inline int32_t WrapDirection(int32_t v) {
    const int32_t r = v % 240;
    return r < 0 ? r + 240 : r;
}

// Circular difference of two directions, 0..120.
inline int32_t AngularDifference(int32_t a, int32_t b) {
    const int32_t d = Abs32(a - b);
    return d > 120 ? 240 - d : d;
}

// The opposite direction.
inline int32_t ReverseDirection(int32_t d) { return d < 120 ? d + 120 : d - 120; }

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// Constant tables of the ridge steps.
#pragma once

#include <array>
#include <cstdint>

namespace quorvane {

// Orientation steps of half the angle of the vector (b, c): entry [c][b] is
// round(atan2(c, b) * 60 / pi), 0..30; entry [0][0] is 30.
extern const uint8_t HalfAngleTable[50][50];

// The smoothing line of one Orientation: the centre weight and `count` taps,
// each used at (+dx, +dy) and (-dx, -dy). centre + 2 * (tap weights) = 256.
struct RidgeTap {
    int16_t dx;
    int16_t dy;
    uint8_t weight;
};
struct RidgeTapRow {
    uint8_t count;   // 5, 6 or 7
    uint8_t centre;  // weight of the pixel itself
    RidgeTap taps[7];
};
inline constexpr int kMaxRidgeTaps = 7;
extern const std::array<RidgeTapRow, 120> RidgeTapTable;

// Ridge profile across the ridges, per profile class 0..15: ten offsets
// (dx, dy) for k = 1..10, and the mean length of one step in 1/32 pixel.
extern const int8_t ProfileOffsetTable[16][10][2];
extern const uint8_t ProfileStepTable[16];

// Profile class of an Orientation 0..119: round(16 * o / 120) modulo 16.
// 16 * o / 120 = 2o / 15 never ends in an exact half (4o would have to be an
// odd multiple of 15), so nearest is unambiguous: (4o + 15) / 30.
inline int32_t ProfileClass(int32_t orientation) { return ((4 * orientation + 15) / 30) % 16; }

// Deletion tables of the two thinning sub-iterations, indexed by the
// neighbourhood code of a black pixel: 1 = make white, 0 = keep.
extern const std::array<std::array<uint8_t, 256>, 2> ThinningTables;

}  // namespace quorvane

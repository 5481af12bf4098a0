// SPDX-License-Identifier: Apache-2.0
// Pixel values of the skeleton and the neighbourhood code that the minutiae
// steps read it through.
//
// The skeleton holds 0 for ridge and 255 for background. While a trace runs
// over a pixel it is marked 254 (reads as background) and afterwards put back
// by keeping only its lowest bit, so 254 becomes 0 again; pixels of erased
// spurs keep 254. Gap bridging writes 1: ridge to the code, but never a
// starting pixel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

inline constexpr uint8_t kSkeletonRidge = 0;
inline constexpr uint8_t kBridgePixel = 1;
inline constexpr uint8_t kTraceMark = 254;
inline constexpr uint8_t kSkeletonBackground = 255;

// Returned by traces in place of a Direction when there is none; also marks a
// removed candidate.
inline constexpr uint8_t kNoDirection = 255;

// Runs of ridge neighbours round the eight neighbours (0 for codes 0 and 255):
// 1 a line end, 2 inside a line, 3 a fork.
extern const uint8_t CrossingNumberTable[256];

// Step to the first ridge neighbour in the order above, right, below, left,
// upper right, lower right, lower left, upper left: [0][code] the row step,
// [1][code] the column step; (0, 0) for code 255.
extern const int8_t RidgeStepTable[2][256];

// RidgeCode of the pixel at p in an image of width w: bit k is set when
// neighbour k is not ridge (254 or 255), clear when it is (0 or 1). Bits 0..7:
// above, upper right, right, lower right, below, lower left, left, upper left.
// Each neighbour gives one bit of its own value; the one above its bit 1.
// p must not lie on the image border.
inline uint32_t RidgeCode(const uint8_t* p, int32_t w) {
    const uint8_t* up = p - static_cast<ptrdiff_t>(w);
    const uint8_t* down = p + static_cast<ptrdiff_t>(w);
    return static_cast<uint32_t>(((up[0] >> 1) & 1) | (up[1] & 2) | (p[1] & 4) | (down[1] & 8) |
                                 (down[0] & 16) | (down[-1] & 32) | (p[-1] & 64) | (up[-1] & 128));
}

// Puts a traced pixel back: only its lowest bit remains.
inline void PutBack(uint8_t& pixel) { pixel = static_cast<uint8_t>(pixel & 1); }

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The rows of WeightedSmooth3x3, shared by its forms: plain C++ that the
// compiler vectorises, compiled once for the target's baseline
// (weighted_smooth.cpp) and once for AVX2 (weighted_smooth_avx2.cpp).
// Internal linkage, so that the AVX2 code never stands in for the other.
#pragma once

#include <cstring>

#include "image/extraction_planes.h"

namespace quorvane {
namespace {

inline void WeightedSmoothRows(ImagePlane grey, uint8_t* above, uint8_t* here) {
    const int32_t w = grey.w, h = grey.h;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    std::memcpy(above, image, uw);
    for (int32_t y = 1; y + 1 < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * uw;
        const uint8_t* below = row + uw;
        std::memcpy(here, row, uw);
        for (int32_t x = 1; x + 1 < w; ++x) {  // 16-bit lanes: sums of at most 120 * 255
            const uint16_t edges = static_cast<uint16_t>(above[x] + below[x] + here[x - 1] + here[x + 1]);
            const uint16_t corners = static_cast<uint16_t>(above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1]);
            const uint16_t sum = static_cast<uint16_t>(72 * here[x] + 7 * edges + 5 * corners);
            row[x] = static_cast<uint8_t>(sum / uint16_t{120});
        }
        uint8_t* t = above;
        above = here;
        here = t;
    }
}

}  // namespace
}  // namespace quorvane

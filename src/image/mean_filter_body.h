// SPDX-License-Identifier: Apache-2.0
// The rows of MeanFilter3x3, shared by its forms: plain C++ that the
// compiler vectorises, compiled once for the target's baseline
// (mean_filter.cpp) and once for AVX2 (mean_filter_avx2.cpp). Internal
// linkage, so that the AVX2 code never stands in for the other.
#pragma once

#include <cstring>

#include "core/small_division.h"
#include "image/extraction_planes.h"

namespace quorvane {
namespace {

inline void MeanFilterRows(ImagePlane grey, uint8_t* above, uint8_t* here, uint16_t* v) {
    const int32_t w = grey.w, h = grey.h;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;

    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * uw;
        std::memcpy(here, row, uw);
        const uint8_t* below = y + 1 < h ? row + uw : nullptr;
        const uint32_t ny = 1u + (y > 0 ? 1u : 0u) + (below ? 1u : 0u);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t sum = here[x];
            if (y > 0) sum += above[x];
            if (below) sum += below[x];
            v[x] = static_cast<uint16_t>(sum);
        }
        if (w == 1) {
            row[0] = static_cast<uint8_t>(v[0] / ny);
        } else {
            row[0] = static_cast<uint8_t>((v[0] + v[1]) / (2 * ny));
            row[w - 1] = static_cast<uint8_t>((v[w - 2] + v[w - 1]) / (2 * ny));
            if (ny == 3) {
                for (int32_t x = 1; x + 1 < w; ++x) {  // 16-bit lanes: sums of at most 9 * 255
                    const uint16_t sum = static_cast<uint16_t>(v[x - 1] + v[x] + v[x + 1]);
                    row[x] = static_cast<uint8_t>(sum / uint16_t{9});
                }
            } else {
                for (int32_t x = 1; x + 1 < w; ++x)
                    row[x] = static_cast<uint8_t>(DivideSmall(uint32_t{v[x - 1]} + v[x] + v[x + 1], 3 * ny));
            }
        }
        uint8_t* t = above;
        above = here;
        here = t;
    }
}

}  // namespace
}  // namespace quorvane

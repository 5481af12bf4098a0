// SPDX-License-Identifier: Apache-2.0
// BuildContrastTable: the grey-level stretch applied before the gradients of
// the orientation step, and the image's contrast class (CoherenceThreshold).
#include "image/ridge_steps.h"

namespace quorvane {

// Finds a low and a high cut by cumulative count from each end, then maps levels up to lo to 0,
// levels from hi to 255 and those between linearly.
void ContrastTableFromHistogram(const uint32_t histogram[256], uint8_t table[256]) {
    constexpr uint32_t kCut = 1403;
    // Low cut: the first level whose cumulative count passes the cut.
    int32_t lo = 255;
    uint32_t total = 0;
    for (int32_t g = 0; g <= 254; ++g) {
        total += histogram[g];
        if (total > kCut) {
            lo = g;
            break;
        }
    }
    // High cut: the same from the top, above the low cut.
    int32_t hi = lo;
    if (lo < 255) {
        total = 0;
        for (int32_t g = 255; g > lo; --g) {
            total += histogram[g];
            if (total > kCut) {
                hi = g;
                break;
            }
        }
    }
    // Equal cuts, left when no level above lo passes the count, are moved one level apart so the
    // division below never sees zero. An empty histogram leaves both at 255, giving 254 and 255.
    if (lo >= hi) {
        const int32_t s = lo + hi;
        if (s < 510) {
            lo = s / 2;
            hi = s / 2 + 1;
        } else {
            lo = s / 2 - 1;
            hi = s / 2;
        }
    }
    for (int32_t g = 0; g < 256; ++g) {
        const int32_t above = g > lo ? g - lo : 0;
        // Doubling before the division rounds to nearest: with lo 50 and hi 150, level 75 gives
        // 12750 / 100 = 127, then 128 / 2 = 64.
        const int32_t v = (above * 510 / (hi - lo) + 1) / 2;
        table[g] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

void BuildContrastTable(ConstImagePlane grey, uint8_t table[256]) {
    const int32_t w = grey.w, h = grey.h;
    uint32_t histogram[256] = {};
    // A rejected size leaves the histogram empty, so the table is still filled.
    if (w > 0 && h > 0 && static_cast<int64_t>(w) * h <= static_cast<int64_t>(kWorkAreaSize)) {
        // When both sides exceed 160, a 42-pixel border is left out; width 212 counts columns 42
        // to 169.
        const bool central = w > 160 && h > 160;
        const int32_t x0 = central ? 42 : 0, x1 = central ? w - 43 : w - 1;
        const int32_t y0 = central ? 42 : 0, y1 = central ? h - 43 : h - 1;
        for (int32_t y = y0; y <= y1; ++y) {
            const uint8_t* row = grey.pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
            for (int32_t x = x0; x <= x1; ++x) ++histogram[row[x]];
        }
    }
    ContrastTableFromHistogram(histogram, table);
}

int32_t CoherenceThreshold(const uint32_t histogram[256]) {
    constexpr uint32_t kCount = 300;
    int32_t lo = 0, hi = 0;
    uint32_t total = 0;
    for (int32_t g = 0; g < 256; ++g) {
        total += histogram[g];
        if (total >= kCount) {
            lo = g;
            break;
        }
    }
    total = 0;
    for (int32_t g = 255; g >= 0; --g) {
        total += histogram[g];
        if (total >= kCount) {
            hi = g;
            break;
        }
    }
    // The cuts can cross when few pixels are counted: 200 at level 10 and 200 at level 200 give lo
    // 200 and hi 10. Under 300 in total, both stay 0.
    const int32_t spread = lo > hi ? lo - hi : hi - lo;
    if (spread < 40) return 300;
    if (spread <= 90) return 500;
    return 900;
}

}  // namespace quorvane

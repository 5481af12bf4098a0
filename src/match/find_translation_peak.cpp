// SPDX-License-Identifier: Apache-2.0
#include "match/alignment.h"

namespace quorvane {

// Slides an 11-bin window along the histogram and returns the centre with the largest sum as a
// signed shift, bin 256 standing for 0.
int32_t FindTranslationPeak(const int32_t* histogram, int32_t low, int32_t high) {
    constexpr int32_t kHalfWindow = 5;
    // Centres stay within 5..506 so that the window never leaves bins 0..511.
    if (low < kHalfWindow) low = kHalfWindow;
    if (high > 511 - kHalfWindow) high = 511 - kHalfWindow;
    if (high < low) return 0;
    int32_t window = 0;
    for (int32_t b = low - kHalfWindow; b <= low + kHalfWindow; ++b) window += histogram[b];
    int32_t peak = low, best = window;
    for (int32_t c = low + 1; c <= high; ++c) {
        // For c = 6, bin 11 enters and bin 0 leaves.
        window += histogram[c + kHalfWindow] - histogram[c - kHalfWindow - 1];
        // On a tie the lowest centre stays.
        if (window > best) {
            best = window;
            peak = c;
        }
    }
    return peak - 256;
}

}  // namespace quorvane

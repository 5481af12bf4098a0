// SPDX-License-Identifier: Apache-2.0
#include <cstdint>

#include "match/alignment.h"

namespace quorvane {

int32_t FindRotation(MatcherScratch& s) {
    int32_t* bins = s.rotationHistogram;
    // Circular smoothing; the bins are copied with four on either side wrapped around.
    int32_t padded[240 + 8];
    for (int32_t k = 0; k < 4; ++k) {
        padded[k] = bins[236 + k];
        padded[244 + k] = bins[k];
    }
    for (int32_t n = 0; n < 240; ++n) padded[n + 4] = bins[n];
    // Weights 1, 2, 4, 8, 16, 8, 4, 2, 1 as shifts of symmetric sums (a loop
    // the compiler can run several bins at a time).
    // The largest smoothed bin is taken on the way; the peak is the first bin that holds it.
    int32_t best = INT32_MIN;
    for (int32_t n = 0; n < 240; ++n) {
        const int32_t* p = padded + n;
        const int32_t v = (p[0] + p[8]) + ((p[1] + p[7]) << 1) + ((p[2] + p[6]) << 2) + ((p[3] + p[5]) << 3) + (p[4] << 4);
        bins[n] = v;
        best = v > best ? v : best;
    }
    int32_t peak = 0;
    while (bins[peak] != best) ++peak;
    return peak;
}

}  // namespace quorvane

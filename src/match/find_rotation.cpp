// SPDX-License-Identifier: Apache-2.0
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
    for (int32_t n = 0; n < 240; ++n) {
        const int32_t* p = padded + n;
        bins[n] = (p[0] + p[8]) + ((p[1] + p[7]) << 1) + ((p[2] + p[6]) << 2) + ((p[3] + p[5]) << 3) + (p[4] << 4);
    }
    int32_t peak = 0, best = bins[0];
    for (int32_t n = 1; n < 240; ++n) {
        if (bins[n] > best) {
            best = bins[n];
            peak = n;
        }
    }
    return peak;
}

}  // namespace quorvane

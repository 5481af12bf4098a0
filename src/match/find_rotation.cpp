#include "match/alignment.h"

namespace quorvane {

int32_t FindRotation(WorkArea& area) {
    static constexpr int32_t kWeights[9] = {1, 2, 4, 8, 16, 8, 4, 2, 1};  // offsets -4..+4
    int32_t* bins = MatcherTablesOf(area).scratch.rotationHistogram;
    // Circular smoothing; the bins are copied with four on either side wrapped around.
    int32_t padded[240 + 8];
    for (int32_t k = 0; k < 4; ++k) {
        padded[k] = bins[236 + k];
        padded[244 + k] = bins[k];
    }
    for (int32_t n = 0; n < 240; ++n) padded[n + 4] = bins[n];
    int32_t peak = 0, best = -1;
    for (int32_t n = 0; n < 240; ++n) {
        int32_t sum = 0;
        for (int32_t k = 0; k < 9; ++k) sum += kWeights[k] * padded[n + k];
        bins[n] = sum;
        if (sum > best) {
            best = sum;
            peak = n;
        }
    }
    return peak;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// MinutiaAttributes: the two 6-bit measures of a minutia's surroundings that
// the record keeps, the local ridge period and how much the ridge orientation
// varies around it.
#include "core/geometry.h"
#include "minutiae/minutiae_steps.h"

namespace quorvane {

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Twice the mean of the RidgePeriodMap over the 3 x 3 blocks round (br, bc),
// rounded; 62 at most.
int32_t RidgePeriodMeasure(const uint8_t* period, const BlockGrid& g, int32_t br, int32_t bc) {
    int32_t sum = 0;
    for (int32_t i = br - 1; i <= br + 1; ++i)
        for (int32_t j = bc - 1; j <= bc + 1; ++j)
            if (i >= 0 && i < g.bh && j >= 0 && j < g.bw) sum += period[i * g.bw + j];
    const int32_t mean = (sum + 4) / 9;
    return mean > 31 ? 62 : 2 * mean;
}

// Mean orientation difference from block (br, bc) over the foreground blocks
// of the 7 x 7 blocks round it, scaled so that 60 steps (90 degrees) or more
// on average gives 63.
int32_t OrientationSpread(const uint8_t* orientation, const BlockGrid& g, int32_t br, int32_t bc) {
    const int32_t own = orientation[br * g.bw + bc] & 0x7F;
    int32_t sum = 0, count = 0;
    for (int32_t i = Clamp(br - 3, 0, g.bh - 1); i <= Clamp(br + 3, 0, g.bh - 1); ++i) {
        for (int32_t j = Clamp(bc - 3, 0, g.bw - 1); j <= Clamp(bc + 3, 0, g.bw - 1); ++j) {
            const int32_t value = orientation[i * g.bw + j];
            if (value >= 120) continue;
            int32_t d = Abs32(value - own);
            if (d > 60) d = 120 - d;  // orientations repeat every 120 steps
            sum += d;
            ++count;
        }
    }
    if (count == 0) return 0;
    const int32_t q = sum * 255 / (count * 60);
    return q >= 128 ? 63 : q / 2;
}

}  // namespace

int32_t MinutiaAttributes(ConstOrientationMap orientation, ConstRidgePeriodMap period, int32_t x, int32_t y) {
    const BlockGrid& g = orientation.grid;
    if (g.bw < 1 || g.bh < 1 || period.grid.bw != g.bw || period.grid.bh != g.bh) return 0;
    const int32_t bc = Clamp((x - 1) / 4, 0, g.bw - 1);
    const int32_t br = Clamp((y - 1) / 4, 0, g.bh - 1);
    return RidgePeriodMeasure(period.blocks, g, br, bc) * 64 + OrientationSpread(orientation.blocks, g, br, bc);
}

}  // namespace quorvane

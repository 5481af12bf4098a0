// SPDX-License-Identifier: Apache-2.0
// Ridges grown from noise by repeated oriented band-pass (Gabor) filtering.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/synth/synth_random.h"

namespace quorvane::synth {

// Per-pixel targets of the growth over a width x height field.
struct GrowthTargets {
    int width = 0;
    int height = 0;
    std::vector<float> ridgeAngle;  // radians, modulo pi
    std::vector<float> period;      // pixels
    std::vector<uint8_t> active;    // 1 where ridges are grown
};

// Grows ridges for `rounds` rounds from random seeds about `seedSpacing`
// pixels apart and returns the field, about +1 on ridge centres and -1 in
// valleys, 0 outside the active area.
std::vector<float> GrowRidges(const GrowthTargets& targets, int rounds, double seedSpacing,
                              Random& rng);

}  // namespace quorvane::synth

// SPDX-License-Identifier: Apache-2.0
// The virtual module's synthetic finger: one master pattern per source, a new
// impression of it at every capture.
#include <memory>
#include <optional>

#include "sim/synth/synthetic_finger.h"
#include "sim/image_sources.h"

namespace quorvane::sim {

namespace {

struct FingerState {
    uint64_t seed = 0;
    std::optional<synth::SyntheticFinger> finger;  // grown at the first capture
    uint64_t impressions = 0;
};

}  // namespace

ImageSource SyntheticFingerSource(uint64_t seed) {
    auto state = std::make_shared<FingerState>();
    state->seed = seed;
    return [state](uint8_t* pixels, int32_t width, int32_t height) {
        if (!state->finger) state->finger.emplace(state->seed);
        synth::ImpressionOptions options;
        const bool sensor = width == synth::kSensorWidth && height == synth::kSensorHeight;
        options.scale = sensor ? 1.0 : synth::kWorkingScale;
        ++state->impressions;
        synth::RenderImpression(*state->finger, synth::ImpressionSeed(state->seed, state->impressions), pixels, width,
                                height, options);
    };
}

}  // namespace quorvane::sim

// SPDX-License-Identifier: Apache-2.0
// Quorvane_FpEnroll on the virtual module: the host's share of an enrollment
// (three uploads over the virtual USB link, three image paths, consolidation).
// The impressions are rendered beforehand and the clock is virtual, so only
// the library's work is timed.
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "quorvane/quorvane.h"
#include "sim/synth/synthetic_finger.h"
#include "sim/virtual_machine.h"

namespace {

using namespace quorvane;

void BM_FpEnroll(benchmark::State& state) {
    const uint64_t seed = synth::FingerSeed(1, static_cast<uint64_t>(state.range(0)));
    const synth::SyntheticFinger finger(seed);
    std::vector<std::vector<uint8_t>> impressions;
    for (uint64_t n = 1; n <= 3; ++n)
        impressions.push_back(synth::RenderSensorImpression(finger, synth::ImpressionSeed(seed, n)));

    sim::VirtualMachine machine;
    size_t next = 0;
    machine.module.source = [&](uint8_t* pixels, int32_t w, int32_t h) {
        std::memcpy(pixels, impressions[next++ % 3].data(), static_cast<size_t>(w) * static_cast<size_t>(h));
    };
    SetPlatform(&machine.platform);
    if (Quorvane_OpenDevice() != STATUS_OK) {
        state.SkipWithError("no virtual module");
        SetPlatform(nullptr);
        return;
    }
    uint8_t templ[512];
    for (auto _ : state) {
        machine.module.finger = sim::FingerScript::Touches(3, 1, 2);
        machine.module.detections = 0;
        machine.module.ClearRecords();
        machine.platform.calls.clear();
        next = 0;
        if (Quorvane_FpEnroll(templ) != STATUS_OK) {
            state.SkipWithError("enrollment failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    Quorvane_CloseDevice();
    SetPlatform(nullptr);
}
BENCHMARK(BM_FpEnroll)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

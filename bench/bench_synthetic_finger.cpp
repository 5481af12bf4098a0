// SPDX-License-Identifier: Apache-2.0
// Cost of the synthetic finger source: growing a finger's master pattern and
// rendering sensor impressions of it (the demo and the virtual module make a
// finger and a handful of impressions at a time).
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <cstdint>

#include "sim/synth/synthetic_finger.h"

namespace {

using quorvane::synth::FingerSeed;
using quorvane::synth::ImpressionSeed;
using quorvane::synth::RenderSensorImpression;
using quorvane::synth::SyntheticFinger;

void BM_GrowFinger(benchmark::State& state) {
    uint64_t finger = 0;
    for (auto _ : state) {
        SyntheticFinger f(FingerSeed(1, ++finger));
        benchmark::DoNotOptimize(f.ridges.data());
    }
}
BENCHMARK(BM_GrowFinger)->Unit(benchmark::kMillisecond);

void BM_SensorImpression(benchmark::State& state) {
    const SyntheticFinger finger(FingerSeed(1, 1));
    uint64_t impression = 0;
    for (auto _ : state) {
        auto pixels = RenderSensorImpression(finger, ImpressionSeed(finger.seed, ++impression));
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_SensorImpression)->Unit(benchmark::kMillisecond);

void BM_FingerAndEightImpressions(benchmark::State& state) {
    uint64_t finger = 0;
    for (auto _ : state) {
        SyntheticFinger f(FingerSeed(1, ++finger));
        for (uint64_t m = 1; m <= 8; ++m) {
            auto pixels = RenderSensorImpression(f, ImpressionSeed(f.seed, m));
            benchmark::DoNotOptimize(pixels.data());
        }
    }
}
BENCHMARK(BM_FingerAndEightImpressions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

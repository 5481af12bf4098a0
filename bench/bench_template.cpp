// SPDX-License-Identifier: Apache-2.0
// Template assembly and the convex hull on enrollment-sized inputs.
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <cstring>
#include <memory>
#include <random>

#include "template/consensus/convex_hull.h"
#include "template/format/template_format.h"

namespace {

using namespace quorvane;

// Fixed arithmetic instead of random draws: i = 1 gives the fields 0, 42, 57, 2, 71. As 37 and 200
// share no factor, no two minutiae get the same second field for n up to 200.
void FormulaRecord(int n, uint8_t* record) {
    MinutiaList list{};
    list.count = n;
    for (int i = 0; i < n; ++i)
        list.minutiae[i] = Minutia{0, (i * 37) % 200 + 5, (i * 53) % 270 + 4, static_cast<uint8_t>(1 + i % 2),
                                   static_cast<uint8_t>((i * 71) % 240)};
    static_cast<void>(EncodeRecord(list, nullptr, record));  // 1..60 minutiae in 200 x 270: fits
}

void BM_AssembleTemplate(benchmark::State& state) {
    auto area = std::make_unique<WorkArea>();
    uint8_t record[kRecordSize], out[FingerTemplate::kSize];
    FormulaRecord(static_cast<int>(state.range(0)), record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AssembleTemplate(TemplateEncoderWorkOf(*area), record, out));
        // Makes the compiler treat out as read, so the writes to it cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AssembleTemplate)->Arg(25)->Arg(60);

void BM_WrapConvexHull(benchmark::State& state) {
    std::mt19937 rng(3);
    HullPointSet points{};
    points.count = static_cast<int32_t>(state.range(0));
    for (int i = 0; i < points.count; ++i) {
        points.x[i] = static_cast<int32_t>(rng() % 212);
        points.y[i] = static_cast<int32_t>(rng() % 279);
    }
    auto set = std::make_unique<HullPointSet>();
    for (auto _ : state) {
        // WrapConvexHull works on the set it is given, so each pass starts again from the original
        // points; the copy is part of the measured time.
        std::memcpy(set.get(), &points, sizeof points);
        benchmark::DoNotOptimize(WrapConvexHull(*set));
    }
}
BENCHMARK(BM_WrapConvexHull)->Arg(20)->Arg(60);

void BM_PointInHull(benchmark::State& state) {
    std::mt19937 rng(3);
    auto set = std::make_unique<HullPointSet>();
    set->count = 60;
    for (int i = 0; i < 60; ++i) {
        set->x[i] = static_cast<int32_t>(rng() % 212);
        set->y[i] = static_cast<int32_t>(rng() % 279);
    }
    // Must come before the queries, which test against the hull this leaves in set.
    WrapConvexHull(*set);
    int32_t x = 0;
    for (auto _ : state) {
        // The query points sweep the 212 x 279 area without a random draw in the timed loop: x =
        // 300 asks about (88, 147).
        benchmark::DoNotOptimize(PointInHull(*set, x % 212, (x * 7) % 279));
        ++x;
    }
}
BENCHMARK(BM_PointInHull);

}  // namespace

BENCHMARK_MAIN();

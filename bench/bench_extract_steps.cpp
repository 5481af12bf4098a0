// SPDX-License-Identifier: Apache-2.0
// Per-step timings of the preprocessing filters and the ten ridge steps on
// 212 x 279 windows cut from the middle of the public fingerprint images,
// and the whole chain (three filters + ten steps) per image.
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extraction/image_path.h"
#include "image/preprocess.h"
#include "image/ridge_pipeline.h"
#include "image_io.h"

namespace {

using quorvane::WorkArea;
constexpr int kW = 212, kH = 279;
constexpr size_t kUsed = 96000;  // the steps reach less than this at the working size (81272)

// Takes every PNG of every set, not just first impressions. The error codes turn a missing folder,
// or a plain file beside the set folders, into an empty listing, so the result may be empty and
// callers check for that.
std::vector<std::vector<uint8_t>> LoadWindows() {
    std::vector<std::vector<uint8_t>> out;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& set : fs::directory_iterator(QUORVANE_DATASETS, ec))
        for (const auto& f : fs::directory_iterator(set.path(), ec))
            if (f.path().extension() == ".png") files.push_back(f.path());
    // Fixes the order of the images, which the directory listing does not.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        imageio::GreyImage g;
        std::string error;
        // Images that cannot be read or are too small are dropped, which keeps the offsets below
        // at zero or more.
        if (!imageio::ReadGrey(f.string(), g, error) || g.width < kW || g.height < kH) continue;
        std::vector<uint8_t> win(kW * kH);
        const int x0 = (g.width - kW) / 2, y0 = (g.height - kH) / 2;
        for (int y = 0; y < kH; ++y)
            std::memcpy(&win[static_cast<size_t>(y * kW)], &g.pixels[static_cast<size_t>((y0 + y) * g.width + x0)], kW);
        out.push_back(std::move(win));
    }
    return out;
}

const std::vector<std::vector<uint8_t>>& Windows() {
    static const std::vector<std::vector<uint8_t>> windows = LoadWindows();
    return windows;
}

using quorvane::ExtractionPlanes;
using Step = void (*)(const ExtractionPlanes&);
// One timed unit of the chain. A plain function pointer is enough because the lambdas in Stages()
// capture nothing.
struct Stage {
    std::string name;
    Step run;
};

// The order is part of the result: States() runs the stages one after another, so each must follow
// those whose output it reads. The filters are stages 0 to 2 and the first ridge step is stage 3.
std::vector<Stage> Stages() {
    std::vector<Stage> s = {
        {"MeanFilter3x3(pre)", [](const ExtractionPlanes& p) { quorvane::MeanFilter3x3(p.image, p.behindImage); }},
        {"NormalizeLocalContrast",
         [](const ExtractionPlanes& p) { quorvane::NormalizeLocalContrast(p.image, p.behindImage); }},
        {"WeightedSmooth3x3", [](const ExtractionPlanes& p) { quorvane::WeightedSmooth3x3(p.image, p.behindImage); }}};
    for (const auto& r : quorvane::kRidgeSteps) s.push_back({std::to_string(r.number) + "." + r.name, r.run});
    return s;
}

// The area as it stands before stage k, for every image.
struct Snapshots {
    // Each snapshot is kUsed bytes, so thirteen stages hold about 1.25 MB for every image.
    std::vector<std::vector<std::vector<uint8_t>>> before;  // [stage][image]
};

// Runs the whole chain once per image and keeps the area before each stage, so that any stage can
// later be timed alone on its real input.
const Snapshots& States() {
    static const Snapshots snaps = [] {
        Snapshots s;
        const auto stages = Stages();
        s.before.resize(stages.size());
        auto work = std::make_unique<WorkArea>();
        const ExtractionPlanes planes = quorvane::ExtractionPlanesOf(*work, kW, kH);
        for (const auto& win : Windows()) {
            // Clears what the previous image left, so a snapshot depends on its own image only.
            std::memset(work->bytes, 0, kUsed);
            std::memcpy(work->bytes, win.data(), win.size());
            for (size_t k = 0; k < stages.size(); ++k) {
                // Copied before the stage runs: snapshot 0 is the raw window, snapshot 3 the
                // output of the three filters.
                s.before[k].emplace_back(work->bytes, work->bytes + kUsed);
                stages[k].run(planes);
            }
        }
        return s;
    }();
    return snaps;
}

// Times stage k alone. The first call to States() builds all snapshots, before the timed loop
// begins.
void BM_Stage(benchmark::State& state, size_t k, Step run) {
    const auto& snaps = States().before[k];
    if (snaps.empty()) {
        state.SkipWithError("image sets not found at " QUORVANE_DATASETS);
        return;
    }
    auto work = std::make_unique<WorkArea>();
    const ExtractionPlanes planes = quorvane::ExtractionPlanesOf(*work, kW, kH);
    size_t i = 0;
    for (auto _ : state) {
        // The input is put back before every run, with the clock stopped, because a stage may
        // overwrite what it reads; otherwise the second run would work on the first one's output.
        state.PauseTiming();
        std::memcpy(work->bytes, snaps[i].data(), kUsed);
        i = (i + 1) % snaps.size();
        state.ResumeTiming();
        run(planes);
        // Makes the compiler treat the written planes as read, so the stage's stores are not
        // dropped.
        benchmark::ClobberMemory();
    }
}

void BM_WholeChain(benchmark::State& state) {
    const auto& wins = Windows();
    if (wins.empty()) {
        state.SkipWithError("image sets not found at " QUORVANE_DATASETS);
        return;
    }
    auto work = std::make_unique<WorkArea>();
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Only the window is restored here; the filters and steps then run in sequence on this
        // same area, as they would for one image.
        std::memcpy(work->bytes, wins[i].data(), wins[i].size());
        i = (i + 1) % wins.size();
        state.ResumeTiming();
        quorvane::PreprocessImage(*work, kW, kH);
        benchmark::DoNotOptimize(quorvane::RunRidgeSteps(quorvane::ExtractionPlanesOf(*work, kW, kH)));
        benchmark::ClobberMemory();
    }
}

// With --benchmark_repetitions the fastest repetition is reported too: on a
// shared machine it is the figure least disturbed by other work.
double Fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// Registered at run time because the names and functions come from Stages(). This initializer runs
// before main, so the benchmarks are known when main starts them.
const bool kRegistered = [] {
    const auto stages = Stages();
    for (size_t k = 0; k < stages.size(); ++k)
        benchmark::RegisterBenchmark(("Step/" + stages[k].name).c_str(), BM_Stage, k, stages[k].run)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", Fastest);
    benchmark::RegisterBenchmark("WholeChain/filters+ten_steps", BM_WholeChain)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Fastest);
    return true;
}();

}  // namespace

// Loads the windows up front and only warns if there are none: the benchmarks still run, each
// reports its own error, and the exit code stays 0.
int main(int argc, char** argv) {
    if (Windows().empty()) std::fprintf(stderr, "image sets not found at %s: nothing to time\n", QUORVANE_DATASETS);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

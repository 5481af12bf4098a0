// SPDX-License-Identifier: Apache-2.0
// Speed of the image path on real fingerprints: 212 x 279 windows cut from the
// middle of the images of the public sets, preprocessed and extracted on one
// core. The per-step benchmark times each of the thirteen steps through the
// extraction observer and reports the mean microseconds of each as counters.
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/feature_record.h"
#include "extraction/extract_features.h"
#include "extraction/image_path.h"
#if __has_include("image_io.h")
#include "image_io.h"
// Defined only when the image reader's header is found. Without it Windows() stays empty and both
// benchmarks report themselves as skipped, but QUORVANE_DATASETS must still be defined because
// HaveImages puts it in its message.
#define QUORVANE_BENCH_IMAGES 1
#endif

namespace {

namespace fs = std::filesystem;
using quorvane::WorkArea;

// Width and height of the window in pixels, 59148 bytes at one byte a pixel. An image smaller in
// either direction is left out, not padded.
constexpr int32_t kW = 212, kH = 279;

// Windows of the first impression of every finger of every set (120 images).
const std::vector<std::vector<uint8_t>>& Windows() {
    // Filled at the first call and kept until exit, so both benchmarks time the same windows and
    // their references to the vector stay valid.
    static const std::vector<std::vector<uint8_t>> windows = [] {
        std::vector<std::vector<uint8_t>> out;
#ifdef QUORVANE_BENCH_IMAGES
        const fs::path root = QUORVANE_DATASETS;
        // A missing folder must give an empty list here, since the iterators below are the kind
        // that throw.
        if (!fs::is_directory(root)) return out;
        std::vector<fs::path> files;
        for (const auto& set : fs::directory_iterator(root)) {
            if (!set.is_directory()) continue;
            for (const auto& e : fs::directory_iterator(set.path()))
                if (e.path().extension() == ".png" && e.path().stem().string().ends_with("_1")) files.push_back(e.path());
        }
        // Directory order is unspecified; sorting makes successive runs go through the images in
        // the same sequence.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            imageio::GreyImage image;
            std::string error;
            if (!imageio::ReadGrey(f.string(), image, error) || image.width < kW || image.height < kH) continue;
            std::vector<uint8_t> window(static_cast<size_t>(kW * kH));
            // Centres the window: an image of 388 x 374 gives x0 = 88 and y0 = 47. The size check
            // above keeps both offsets from going negative and the row copies inside the image.
            const int32_t x0 = (image.width - kW) / 2, y0 = (image.height - kH) / 2;
            for (int32_t y = 0; y < kH; ++y)
                std::memcpy(&window[static_cast<size_t>(y * kW)],
                            &image.pixels[static_cast<size_t>((y0 + y) * image.width + x0)], kW);
            out.push_back(std::move(window));
        }
#endif
        return out;
    }();
    return windows;
}

// Callers must return on false: they index the list and take a remainder by its size, which needs
// at least one window.
bool HaveImages(benchmark::State& state) {
    if (!Windows().empty()) return true;
    state.SkipWithError(("no images under " + std::string(QUORVANE_DATASETS) + ": skipped").c_str());
    return false;
}

// Preprocessing and extraction of one image an iteration, cycling through all.
void BM_PrepareAndExtract(benchmark::State& state) {
    if (!HaveImages(state)) return;
    // One area serves all iterations, so its allocation stays out of the timing.
    auto work = std::make_unique<WorkArea>();
    const auto& windows = Windows();
    uint8_t record[quorvane::kRecordSize];
    size_t next = 0, made = 0;
    for (auto _ : state) {
        const quorvane::FeatureResult r = quorvane::PrepareAndExtract(*work, windows[next].data(), kW, kH, record);
        benchmark::DoNotOptimize(r);
        made += Succeeded(r);
        next = (next + 1) % windows.size();
    }
    state.counters["images"] = static_cast<double>(windows.size());
    // Divided by the iterations, this is the share of runs that gave a record: 90 successes in 120
    // iterations show as 0.75.
    state.counters["records"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PrepareAndExtract)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Charges the time since the previous reading to the step just finished. The caller must set last
// right before extraction starts, or the first step is charged with whatever came before it.
class StepClock : public quorvane::StepObserver {
public:
    using Clock = std::chrono::steady_clock;
    // Microseconds summed over all images, indexed by step number from 1; element 0 is unused.
    double total[quorvane::kExtractionSteps + 1] = {};
    Clock::time_point last;
    void AfterStep(int32_t step, const char*, const quorvane::ExtractionPlanes&) override {
        // A single reading ends this step and begins the next, so no time between steps is lost.
        const Clock::time_point now = Clock::now();
        total[step] += std::chrono::duration<double, std::micro>(now - last).count();
        last = now;
    }
};

void BM_ExtractionSteps(benchmark::State& state) {
    if (!HaveImages(state)) return;
    auto work = std::make_unique<WorkArea>();
    const auto& windows = Windows();
    uint8_t record[quorvane::kRecordSize];
    StepClock clock;
    double preprocessing = 0;
    size_t next = 0;
    for (auto _ : state) {
        int32_t w, h;
        const auto start = StepClock::Clock::now();
        if (!Succeeded(quorvane::LoadWorkingImage(*work, windows[next].data(), kW, kH, w, h))) return;
        quorvane::PreprocessImage(*work, w, h);
        // Ends the preprocessing time, which includes loading the working image, and starts the
        // first step's.
        clock.last = StepClock::Clock::now();
        preprocessing += std::chrono::duration<double, std::micro>(clock.last - start).count();
        benchmark::DoNotOptimize(quorvane::ExtractFeatures(*work, w, h, record, &clock));
        next = (next + 1) % windows.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["us_preprocess"] = preprocessing / n;
    // Indexed by step number, hence the empty first entry. It needs a name for each step up to
    // kExtractionSteps, in step order.
    const char* names[] = {"",           "01_mean",   "02_orient", "03_smooth", "04_ring",   "05_refine", "06_smooth",
                           "07_locmean", "08_major",  "09_period", "10_thin",   "11_detect", "12_bridge", "13_validate"};
    for (int s = 1; s <= quorvane::kExtractionSteps; ++s) state.counters[std::string("us_") + names[s]] = clock.total[s] / n;
}
BENCHMARK(BM_ExtractionSteps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

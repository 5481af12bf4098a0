// SPDX-License-Identifier: Apache-2.0
// One-to-many search over a gallery: galleries of 100,000 and 1,000,000
// finger-like records of 30..50 minutiae (and of exactly 40) made by the
// generator of synthetic_gallery.h, one in a thousand a second impression of
// the probe's finger. Measures the time to prepare every entry, the RAM an
// entry takes, exact comparisons a second on one core and on all cores (on
// each SIMD path the processor runs) and the latency of an identification
// (the best 5).
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "extraction/image_path.h"
#include "gallery/gallery_index.h"
#include "image_io.h"
#include <filesystem>
#if QUORVANE_HAVE_GALLERY
#include <unistd.h>

#include "gallery_store/gallery.h"
#include "template/format/template_format.h"
#endif
#include "match/packed_reference.h"
#include "core/simd_dispatch.h"
#include "synthetic_gallery.h"

namespace {

using namespace quorvane;

constexpr uint64_t kProbeFinger = 987654321;

unsigned Cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// count records, minutiae minMinutiae..maxMinutiae, made on every core.
std::vector<uint8_t> MakeRecords(size_t count, int32_t minMinutiae, int32_t maxMinutiae) {
    std::vector<uint8_t> records(count * kRecordSize);
    const MinutiaList probeFinger = gallerybench::Finger(kProbeFinger, 40);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < Cores(); ++t) {
        threads.emplace_back([&] {
            for (;;) {
                const size_t begin = next.fetch_add(4096);
                if (begin >= count) break;
                for (size_t i = begin; i < std::min(count, begin + 4096); ++i) {
                    synthetic::Rng rng(i * 7 + 1);
                    const int32_t n = rng.Range(minMinutiae, maxMinutiae);
                    MinutiaList l = i % 1000 == 500 ? gallerybench::Impression(probeFinger, i)
                                                    : gallerybench::Finger(i + 1, n);
                    if (l.count < kMinRecordMinutiae) l = gallerybench::Finger(i + 1, n);
                    const synthetic::Record r = gallerybench::Encode(l);
                    std::copy(r.begin(), r.end(), records.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize));
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    return records;
}

struct Gallery {
    std::vector<uint8_t> records;
    GalleryIndex index;
};

// Galleries by size and minutia range, made once.
Gallery& GalleryOf(size_t count, bool fixed40) {
    static std::map<std::pair<size_t, bool>, std::unique_ptr<Gallery>> made;
    auto& g = made[{count, fixed40}];
    if (!g) {
        g = std::make_unique<Gallery>();
        g->records = fixed40 ? MakeRecords(count, 40, 40) : MakeRecords(count, 30, 50);
        g->index.Append(g->records.data(), count, kRecordSize);
    }
    return *g;
}

// CPU seconds the process has used (all its threads).
double ProcessCpuSeconds() {
#if defined(_WIN32)
    return 0;
#else
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
#endif
}

const PreparedProbe& Probe() {
    static PreparedProbe probe;
    static const bool ready = [] {
        const MinutiaList finger = gallerybench::Finger(kProbeFinger, 40);
        const synthetic::Record r = gallerybench::Encode(gallerybench::Impression(finger, 4242));
        return probe.Prepare(r.data());
    }();
    (void)ready;
    return probe;
}

// Time to pack every entry of a gallery on all cores; RAM per entry.
void BM_Prepare(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    Gallery& g = GalleryOf(count, state.range(1) != 0);
    for (auto _ : state) {
        GalleryIndex index;
        index.Append(g.records.data(), count, kRecordSize);
        benchmark::DoNotOptimize(index.Size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    state.counters["bytes_per_entry"] = static_cast<double>(g.index.Bytes()) / static_cast<double>(count);
    size_t packed = 0;
    for (size_t i = 0; i < count; ++i) packed += g.index.EntryBytes(i);
    state.counters["packed_bytes_per_entry"] = static_cast<double>(packed) / static_cast<double>(count);
}
BENCHMARK(BM_Prepare)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Exact scores of every entry: comparisons a second. Arguments: gallery
// size, 40 minutiae exactly (1) or 30..50 (0), threads (0: all), SIMD path.
void BM_ScoreAll(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    Gallery& g = GalleryOf(count, state.range(1) != 0);
    SearchSettings settings;
    settings.threads = static_cast<unsigned>(state.range(2));
    settings.path = static_cast<SimdPath>(state.range(3));
    if (!SimdPathRuns(settings.path)) {
        state.SkipWithError("SIMD path not available here");
        return;
    }
    std::vector<int32_t> scores(count);
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) g.index.ScoreAll(Probe(), scores.data(), settings);
    const double cpu = ProcessCpuSeconds() - cpu0;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    // Comparisons a second of CPU time over all threads: what one core gives
    // while it runs, whatever else the machine runs meanwhile.
    state.counters["per_cpu_second"] =
        cpu > 0 ? static_cast<double>(state.iterations()) * static_cast<double>(count) / cpu : 0;
    state.counters["genuine_found"] = static_cast<double>(std::count_if(scores.begin(), scores.end(), [](int32_t s) { return s >= 170; }));
    state.SetLabel(std::string(SimdPathName(settings.path)) + (settings.threads ? " 1 thread" : " all cores"));
}
BENCHMARK(BM_ScoreAll)
    ->Args({100000, 1, 1, 0})
    ->Args({100000, 1, 1, 1})
    ->Args({100000, 1, 1, 2})
    ->Args({100000, 0, 1, 2})
    ->Args({100000, 1, 0, 2})
    ->Args({1000000, 0, 0, 1})
    ->Args({1000000, 0, 0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An identification: the best 5 (no level, then at least level 3's 170),
// on all cores; latency a search.
void BM_Identify(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    Gallery& g = GalleryOf(count, false);
    const int32_t minScore = static_cast<int32_t>(state.range(1));
    SearchHit hits[5];
    size_t found = 0;
    for (auto _ : state) found = g.index.Best(Probe(), 5, minScore, hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    state.counters["found"] = static_cast<double>(found);
    state.counters["best_score"] = found ? hits[0].score : 0;
}
BENCHMARK(BM_Identify)->Args({100000, 0})->Args({1000000, 0})->Args({1000000, 170})->Unit(benchmark::kMillisecond)->UseRealTime();

// Records of the public image sets (the middle 212 x 279 window of every
// image), repeated to 100,000 entries; the probe is one of them.
struct DatasetGallery {
    std::vector<uint8_t> records;
    GalleryIndex index;
    PreparedProbe probe;
    size_t distinct = 0;
};
const DatasetGallery* Datasets() {
    static const std::unique_ptr<DatasetGallery> made = []() -> std::unique_ptr<DatasetGallery> {
        namespace fs = std::filesystem;
        const fs::path root = QUORVANE_DATASETS;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return nullptr;
        auto g = std::make_unique<DatasetGallery>();
        auto work = std::make_unique<WorkArea>();
        std::vector<fs::path> files;
        for (const auto& set : fs::directory_iterator(root, ec))
            if (set.is_directory())
                for (const auto& f : fs::directory_iterator(set.path(), ec))
                    if (f.path().extension() == ".png") files.push_back(f.path());
        std::sort(files.begin(), files.end());
        std::vector<uint8_t> distinct;
        for (const fs::path& f : files) {
            imageio::GreyImage image;
            std::string error;
            if (!imageio::ReadGrey(f.string(), image, error)) continue;
            std::vector<uint8_t> window(212 * 279, 255);
            const int32_t x0 = (image.width - 212) / 2, y0 = (image.height - 279) / 2;
            for (int32_t y = 0; y < 279; ++y)
                for (int32_t x = 0; x < 212; ++x) {
                    const int32_t sx = x0 + x, sy = y0 + y;
                    if (sx >= 0 && sy >= 0 && sx < image.width && sy < image.height)
                        window[static_cast<size_t>(y * 212 + x)] = image.pixels[static_cast<size_t>(sy * image.width + sx)];
                }
            uint8_t record[kRecordSize];
            if (Succeeded(PrepareAndExtract(*work, window.data(), 212, 279, record)))
                distinct.insert(distinct.end(), record, record + kRecordSize);
        }
        g->distinct = distinct.size() / kRecordSize;
        if (g->distinct == 0) return nullptr;
        const size_t count = 100000;
        g->records.resize(count * kRecordSize);
        for (size_t i = 0; i < count; ++i)
            std::copy(distinct.begin() + static_cast<std::ptrdiff_t>((i % g->distinct) * kRecordSize),
                      distinct.begin() + static_cast<std::ptrdiff_t>((i % g->distinct + 1) * kRecordSize),
                      g->records.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize));
        g->index.Append(g->records.data(), count, kRecordSize);
        g->probe.Prepare(distinct.data() + (g->distinct / 2) * kRecordSize);
        return g;
    }();
    return made.get();
}

// Exact scores of every entry of the dataset gallery: comparisons a second.
void BM_ScoreAllDatasetRecords(benchmark::State& state) {
    const DatasetGallery* g = Datasets();
    if (!g) {
        state.SkipWithError("no image sets (QUORVANE_DATASETS)");
        return;
    }
    SearchSettings settings;
    settings.threads = static_cast<unsigned>(state.range(0));
    settings.path = ActiveSimdPath();
    const size_t count = g->index.Size();
    std::vector<int32_t> scores(count);
    for (auto _ : state) g->index.ScoreAll(g->probe, scores.data(), settings);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    state.counters["distinct_records"] = static_cast<double>(g->distinct);
    state.SetLabel(std::string(SimdPathName(settings.path)) + (settings.threads ? " 1 thread" : " all cores"));
}
BENCHMARK(BM_ScoreAllDatasetRecords)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#if QUORVANE_HAVE_GALLERY
// A gallery file of count entries (templates of the 30..50-minutia records),
// made once in the temporary folder and removed at exit.
std::string GalleryFile(size_t count) {
    static std::map<size_t, std::string> made;
    std::string& path = made[count];
    if (!path.empty()) return path;
    path = (std::filesystem::temp_directory_path() /
            ("quorvane_bench_gallery_" + std::to_string(getpid()) + "_" + std::to_string(count) + ".db"))
               .string();
    static std::vector<std::string> files;
    if (files.empty()) std::atexit([] {
        for (const std::string& f : files)
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f + suffix);
    });
    files.push_back(path);
    const Gallery& g = GalleryOf(count, false);
    std::vector<GalleryNewEntry> entries(count);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < Cores(); ++t) {
        threads.emplace_back([&] {
            const auto area = std::make_unique<WorkArea>();
            for (size_t i = next++; i < count; i = next++) {
                entries[i].id = "person-" + std::to_string(i);
                entries[i].bytes.resize(512);
                (void)AssembleTemplate(TemplateEncoderWorkOf(*area), g.records.data() + i * kRecordSize, entries[i].bytes.data());
            }
        });
    }
    for (std::thread& t : threads) t.join();
    GalleryFailure f;
    auto file = quorvane::Gallery::Open(path, quorvane::Gallery::Access::kCreate, f);
    if (!file || !file->AddAll(entries, false, f)) std::fprintf(stderr, "gallery file: %s\n", f.message.c_str());
    return path;
}

// Opening a gallery file: reading every entry, preparing each on all cores
// and putting them in id order; RAM of the opened gallery an entry.
void BM_OpenGallery(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string path = GalleryFile(count);
    size_t bytes = 0;
    for (auto _ : state) {
        GalleryFailure f;
        auto g = quorvane::Gallery::Open(path, quorvane::Gallery::Access::kRead, f);
        if (!g) {
            state.SkipWithError(f.message.c_str());
            return;
        }
        bytes = g->Bytes();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    state.counters["ram_bytes_per_entry"] = static_cast<double>(bytes) / static_cast<double>(count);
}
BENCHMARK(BM_OpenGallery)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
#endif

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: Apache-2.0
// The extension C API against what it stands for: Quorvane_ScoreGallery on
// one thread and on all cores beside the internal one-to-many search
// (ScoreGalleryParallel, a reference prepared once against many probes), and
// Quorvane_ContextScoreTemplates beside Quorvane_MatchTemplate, on 40-minutia
// templates (tests/synthetic_records.h), with one probe against the gallery
// call by call, with both sides changing and with one reference against many
// probes. The allocations counter counts the operator new calls made inside
// the timed loop (contexts: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "support/synthetic_records.h"
#include "core/work_area.h"
#include "match/match_many.h"
#include "quorvane/quorvane_ext.h"
#include "template/format/template_format.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Replaced for the count; GCC takes the malloc/free pair of the replacements
// for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace quorvane;
using Bytes = std::vector<uint8_t>;

// A template of each 40-minutia record: genuine impressions of finger 0 at
// every 16th place, unrelated fingers elsewhere; the probe is finger 0.
struct Set {
    Bytes probe;
    Bytes gallery;  // count templates of 512 bytes
    Bytes records;  // the same as 370-byte records (for the internal search)
    size_t count = 0;
};

const Set& Templates(size_t count) {
    static Set s;
    if (s.count == count) return s;
    s.count = count;
    auto work = std::make_unique<WorkArea>();
    synthetic::Rng rng(2024);
    const MinutiaList finger = synthetic::Finger(0, 40);
    s.probe.assign(512, 0);
    const synthetic::Record p = synthetic::Encode(finger);
    if (!Succeeded(AssembleTemplate(TemplateEncoderWorkOf(*work), p.data(), s.probe.data()))) std::abort();
    const size_t distinct = 512;
    std::vector<Bytes> templates, records;
    for (size_t i = 0; i < distinct; ++i) {
        synthetic::ImpressionChange c;
        c.rotation = rng.Range(-15, 15);
        c.dx = rng.Range(-25, 25);
        c.dy = rng.Range(-25, 25);
        c.jitter = 2;
        c.turn = 4;
        c.dropPercent = 12;
        c.extra = rng.Range(2, 6);
        const synthetic::Record r = i % 16 == 0 ? synthetic::Encode(synthetic::Impression(finger, i, c))
                                                : synthetic::Encode(synthetic::Finger(i + 50000, 40));
        Bytes t(512);
        if (!Succeeded(AssembleTemplate(TemplateEncoderWorkOf(*work), r.data(), t.data()))) std::abort();
        templates.push_back(t);
        records.emplace_back(r.begin(), r.end());
    }
    s.gallery.resize(count * 512);
    s.records.resize(count * kRecordSize);
    for (size_t i = 0; i < count; ++i) {
        std::copy(templates[i % distinct].begin(), templates[i % distinct].end(), s.gallery.begin() + static_cast<std::ptrdiff_t>(i * 512));
        std::copy(records[i % distinct].begin(), records[i % distinct].end(), s.records.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize));
    }
    return s;
}

constexpr size_t kGallery = 200000;

int64_t Cores() { return std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1; }

void BM_Quorvane_ScoreGallery40(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    std::vector<int32_t> scores(kGallery);
    for (auto _ : state)
        Quorvane_ScoreGallery(s.probe.data(), 512, s.gallery.data(), static_cast<int32_t>(kGallery), 512,
                              static_cast<int32_t>(state.range(0)), scores.data());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kGallery));
}
BENCHMARK(BM_Quorvane_ScoreGallery40)->Arg(1)->Arg(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);

// Small galleries: what threads cost against what they share out. threads
// 0 is the library's own choice for that count; the others are the break-even
// readings behind it.
void BM_Quorvane_ScoreGallerySmall(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::vector<int32_t> scores(static_cast<size_t>(count));
    for (auto _ : state)
        Quorvane_ScoreGallery(s.probe.data(), 512, s.gallery.data(), count, 512, static_cast<int32_t>(state.range(1)),
                              scores.data());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Quorvane_ScoreGallerySmall)
    ->ArgsProduct({{32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384}, {0, 1, 2, 3, 4, 6, 8, 12, Cores()}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The internal one-to-many search on the same entries (each entry as the
// probe of the prepared reference), one working memory per thread.
void BM_Internal_ScoreGalleryParallel40(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    std::vector<int32_t> scores(kGallery);
    const size_t threads = static_cast<size_t>(state.range(0));
    std::unique_ptr<WorkArea[]> areas(new WorkArea[threads]);
    for (auto _ : state)
        ScoreGalleryParallel(s.probe.data(), s.records.data(), kGallery, kRecordSize, scores.data(), areas.get(),
                             threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kGallery));
}
BENCHMARK(BM_Internal_ScoreGalleryParallel40)->Arg(1)->Arg(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);

// One comparison at a time: the entries of the gallery against the probe.
void BM_Quorvane_MatchTemplate40(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Quorvane_MatchTemplate(s.gallery.data() + 512 * i, s.probe.data(), 3));
        i = (i + 1) % 512;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Quorvane_MatchTemplate40);

void BM_Quorvane_ScoreTemplates40(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    size_t i = 0;
    int32_t score = 0;
    for (auto _ : state) {
        Quorvane_ScoreTemplates(s.gallery.data() + 512 * i, 512, s.probe.data(), 512, &score);
        benchmark::DoNotOptimize(score);
        i = (i + 1) % 512;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Quorvane_ScoreTemplates40);

void BM_Quorvane_ContextScoreTemplates40(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    QuorvaneContext* context = Quorvane_NewContext();
    size_t i = 0;
    int32_t score = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        Quorvane_ContextScoreTemplates(context, s.gallery.data() + 512 * i, 512, s.probe.data(), 512, &score);
        benchmark::DoNotOptimize(score);
        i = (i + 1) % 512;
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
    state.SetItemsProcessed(state.iterations());
    Quorvane_FreeContext(context);
}
BENCHMARK(BM_Quorvane_ContextScoreTemplates40);

// Both sides change at every call: nothing a context keeps prepared helps.
void BM_Quorvane_MatchTemplate40_BothChange(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Quorvane_MatchTemplate(s.gallery.data() + 512 * i, s.gallery.data() + 512 * ((i + 7) % 512), 3));
        i = (i + 1) % 512;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Quorvane_MatchTemplate40_BothChange);

void BM_Quorvane_ContextScoreTemplates40_BothChange(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    QuorvaneContext* context = Quorvane_NewContext();
    size_t i = 0;
    int32_t score = 0;
    for (auto _ : state) {
        Quorvane_ContextScoreTemplates(context, s.gallery.data() + 512 * i, 512,
                                       s.gallery.data() + 512 * ((i + 7) % 512), 512, &score);
        benchmark::DoNotOptimize(score);
        i = (i + 1) % 512;
    }
    state.SetItemsProcessed(state.iterations());
    Quorvane_FreeContext(context);
}
BENCHMARK(BM_Quorvane_ContextScoreTemplates40_BothChange);

// One reference against many probes (verification of many captures).
void BM_Quorvane_ContextScoreTemplates40_SameReference(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    QuorvaneContext* context = Quorvane_NewContext();
    size_t i = 0;
    int32_t score = 0;
    for (auto _ : state) {
        Quorvane_ContextScoreTemplates(context, s.probe.data(), 512, s.gallery.data() + 512 * i, 512, &score);
        benchmark::DoNotOptimize(score);
        i = (i + 1) % 512;
    }
    state.SetItemsProcessed(state.iterations());
    Quorvane_FreeContext(context);
}
BENCHMARK(BM_Quorvane_ContextScoreTemplates40_SameReference);

// Contexts side by side on all cores, each thread its own.
void BM_Quorvane_ContextScoreTemplates40_Threads(benchmark::State& state) {
    const Set& s = Templates(kGallery);
    static QuorvaneContext* contexts[256];
    if (state.thread_index() == 0)
        for (int k = 0; k < state.threads(); ++k) contexts[k] = Quorvane_NewContext();
    QuorvaneContext* context = nullptr;
    size_t i = static_cast<size_t>(state.thread_index());
    int32_t score = 0;
    for (auto _ : state) {
        if (!context) context = contexts[state.thread_index()];
        Quorvane_ContextScoreTemplates(context, s.gallery.data() + 512 * i, 512, s.probe.data(), 512, &score);
        benchmark::DoNotOptimize(score);
        i = (i + 1) % 512;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Quorvane_ContextScoreTemplates40_Threads)->ThreadRange(1, 16)->UseRealTime();

void BM_Quorvane_ContextExtractRecord(benchmark::State& state) {
    // A striped image: the cost of the path, whatever it finds.
    std::vector<uint8_t> image(152 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 152; ++x) image[static_cast<size_t>(y * 152 + x)] = ((x + y / 3) / 4) % 2 ? 40 : 210;
    QuorvaneContext* context = Quorvane_NewContext();
    uint8_t record[370];
    const long before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(Quorvane_ContextExtractRecord(context, image.data(), 152, 200, record, 370));
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
    Quorvane_FreeContext(context);
}
BENCHMARK(BM_Quorvane_ContextExtractRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: Apache-2.0
// Record matching speed: full comparisons, the same through the
// Quorvane_MatchTemplate export on templates, the prepared-reference form and
// the one-to-many search on all cores, on finger-like records (see
// tests/support/synthetic_records.h): genuine pairs are turned, shifted and
// perturbed copies with missing and extra minutiae, impostor pairs unrelated
// fingers.
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "support/synthetic_records.h"
#include "match/match_many.h"
#include "match/matcher.h"
#include "quorvane/quorvane.h"
#include "template/format/template_format.h"

namespace {

using namespace quorvane;
using synthetic::Record;

// Parallel vectors: genuine[i] is another impression of the finger in reference[i], impostor[i] a
// finger from a different seed. The loops below bound their index by one vector and use it in
// another, so the sizes must stay equal.
struct PairSet {
    std::vector<Record> reference, genuine, impostor;
};

// n fingers of minMinutiae..maxMinutiae minutiae, each with a genuine
// second impression and an unrelated finger.
PairSet MakePairs(int n, int minMinutiae, int maxMinutiae) {
    PairSet s;
    // The fixed seed gives the same records on each run, which keeps timings comparable. The draws
    // form one sequence, so adding or moving an rng.Range call changes the values drawn after it.
    synthetic::Rng rng(2024);
    for (int i = 0; i < n; ++i) {
        const MinutiaList finger = synthetic::Finger(static_cast<uint64_t>(i), rng.Range(minMinutiae, maxMinutiae));
        synthetic::ImpressionChange c;
        c.rotation = rng.Range(-15, 15);
        c.dx = rng.Range(-25, 25);
        c.dy = rng.Range(-25, 25);
        c.jitter = 2;
        c.turn = 4;
        c.dropPercent = 12;
        c.extra = rng.Range(2, 6);
        c.clip = false;
        s.reference.push_back(synthetic::Encode(finger));
        s.genuine.push_back(synthetic::Encode(synthetic::Impression(finger, static_cast<uint64_t>(i), c)));
        // The offset keeps impostor seeds apart from reference seeds: with n = 512, references use
        // 0 to 511 and impostors 50000 to 50511.
        s.impostor.push_back(synthetic::Encode(
            synthetic::Finger(static_cast<uint64_t>(i) + 50000, rng.Range(minMinutiae, maxMinutiae))));
    }
    return s;
}

// Built on the first call and then shared; callers fetch it before their timed loop. Equal bounds
// fix the size at 40, though dropped and extra minutiae can give a genuine copy another count.
const PairSet& Pairs40() {
    static const PairSet s = MakePairs(512, 40, 40);
    return s;
}
const PairSet& Pairs30To50() {
    static const PairSet s = MakePairs(512, 30, 50);
    return s;
}

// area is static and shared by the benchmarks that come through here, so they must not be
// registered to run on several threads.
void MatchFull(benchmark::State& state, const PairSet& s, bool genuine) {
    static WorkArea area;
    const std::vector<Record>& probes = genuine ? s.genuine : s.impostor;
    size_t i = 0;
    int64_t total = 0;
    for (auto _ : state) {
        int32_t score;
        MatchRecords(area, s.reference[i].data(), probes[i].data(), &score);
        total += score;
        benchmark::DoNotOptimize(score);
        i = (i + 1) % s.reference.size();
    }
    state.SetItemsProcessed(state.iterations());
    // A mean over iterations, not pairs: 768 iterations count pairs 0 to 255 twice and the rest
    // once. It shows whether genuine and impostor inputs score apart, which the timing does not.
    state.counters["mean_score"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}

void BM_MatchRecords_Genuine40(benchmark::State& state) { MatchFull(state, Pairs40(), true); }
void BM_MatchRecords_Impostor40(benchmark::State& state) { MatchFull(state, Pairs40(), false); }
void BM_MatchRecords_Genuine30To50(benchmark::State& state) { MatchFull(state, Pairs30To50(), true); }
void BM_MatchRecords_Impostor30To50(benchmark::State& state) { MatchFull(state, Pairs30To50(), false); }
BENCHMARK(BM_MatchRecords_Genuine40);
BENCHMARK(BM_MatchRecords_Impostor40);
BENCHMARK(BM_MatchRecords_Genuine30To50);
BENCHMARK(BM_MatchRecords_Impostor30To50);

using Template = std::array<uint8_t, 512>;

struct TemplatePairs {
    std::vector<Template> reference, genuine, impostor;
};

// Keeps the order of the records, so index i names the same pair as in PairSet. A failure aborts,
// because an unfilled template would otherwise be timed like a real one.
std::vector<Template> TemplatesOf(const std::vector<Record>& records) {
    static WorkArea area;
    TemplateEncoderWork& work = TemplateEncoderWorkOf(area);
    std::vector<Template> out(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (AssembleTemplate(work, records[i].data(), out[i].data()) != FeatureResult::kOk) std::abort();
    return out;
}

const TemplatePairs& Templates40() {
    static const TemplatePairs t{TemplatesOf(Pairs40().reference), TemplatesOf(Pairs40().genuine),
                                 TemplatesOf(Pairs40().impostor)};
    return t;
}

// The export as an application calls it: argument checks, the library's own
// work area, the level's threshold.
void MatchExport(benchmark::State& state, bool genuine) {
    const TemplatePairs& t = Templates40();
    const std::vector<Template>& probes = genuine ? t.genuine : t.impostor;
    size_t i = 0;
    int64_t matched = 0;
    for (auto _ : state) {
        const int32_t status = Quorvane_MatchTemplate(t.reference[i].data(), probes[i].data(), 3);
        // Any status other than STATUS_OK, whatever its reason, counts as not matched. 3 matches
        // in 4 calls report 0.75.
        matched += status == STATUS_OK;
        benchmark::DoNotOptimize(status);
        i = (i + 1) % t.reference.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["matched"] = static_cast<double>(matched) / static_cast<double>(state.iterations());
}

void BM_MatchTemplateExport_Genuine40(benchmark::State& state) { MatchExport(state, true); }
void BM_MatchTemplateExport_Impostor40(benchmark::State& state) { MatchExport(state, false); }
BENCHMARK(BM_MatchTemplateExport_Genuine40);
BENCHMARK(BM_MatchTemplateExport_Impostor40);

// A gallery of 40-minutia records: one genuine impression in 16, the rest unrelated.
std::vector<uint8_t> Gallery(const PairSet& s, size_t count) {
    std::vector<uint8_t> g(count * kRecordSize);
    for (size_t i = 0; i < count; ++i) {
        // Record 0 is genuine[0], the mate of reference[0], which both gallery benchmarks search
        // with. The index wraps after 512 records, a multiple of 16, so that mate returns at 512,
        // 1024 and so on: 8 times in 4096 records. The other genuine entries belong to other
        // references.
        const Record& r = (i % 16 == 0 ? s.genuine : s.impostor)[i % s.impostor.size()];
        std::copy(r.begin(), r.end(), g.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize));
    }
    return g;
}

void BM_PreparedReference_Score40(benchmark::State& state) {
    static WorkArea area;
    const PairSet& s = Pairs40();
    const std::vector<uint8_t> gallery = Gallery(s, 4096);
    PreparedReference prepared(area);
    // Done once, before timing, so the loop measures Score alone.
    prepared.Prepare(s.reference[0].data());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(prepared.Score(gallery.data() + i * kRecordSize));
        // Must wrap at the count given to Gallery above, or Score would be handed an address past
        // the last record.
        i = (i + 1) % 4096;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreparedReference_Score40);

void BM_ScoreGalleryParallel40(benchmark::State& state) {
    const PairSet& s = Pairs40();
    const size_t count = 200000;
    const std::vector<uint8_t> gallery = Gallery(s, count);
    std::vector<int32_t> scores(count);
    const size_t threads = static_cast<size_t>(state.range(0));
    std::unique_ptr<WorkArea[]> areas(new WorkArea[threads]);
    for (auto _ : state)
        ScoreGalleryParallel(s.reference[0].data(), gallery.data(), count, kRecordSize, scores.data(), areas.get(),
                             threads);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
// Runs with one thread, then one per hardware thread; hardware_concurrency may return 0 when it
// cannot tell, and 1 is used then. Real time is needed because the default CPU time covers the
// main thread only and would miss work done on others.
BENCHMARK(BM_ScoreGalleryParallel40)
    ->Arg(1)
    ->Arg(static_cast<int64_t>(std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

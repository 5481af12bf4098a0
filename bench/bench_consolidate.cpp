// SPDX-License-Identifier: Apache-2.0
// Consolidation speed: ConsolidateEnrollment on three finger-like impressions
// of one finger (see tests/support/consolidation_fixtures.h): turned, shifted and
// perturbed copies with missing and spurious minutiae, as enrollment gives
// them. Separately: triples where no consensus forms and two impressions are
// merged pairwise, the consensus record alone, and one pairwise merge.
#include <benchmark/benchmark.h>

#include "simd_context.h"

#include <array>
#include <vector>

#include "support/consolidation_fixtures.h"
#include "template/consensus/consensus.h"
#include "template/consolidation.h"
#include "template/consolidation_work.h"
#include "template/merge/merge.h"

namespace {

using namespace quorvane;
using consolidation_fixtures::ImpressionRecord;
using consolidation_fixtures::ImpressionSpec;
using consolidation_fixtures::Part;
using Triple = std::array<synthetic::Record, 3>;

// n enrollments of genuine impressions: 10..25 % missing, 2..6 spurious, up to
// 10 direction steps of turn and 25 pixels of shift.
const std::vector<Triple>& Genuine() {
    static const std::vector<Triple> triples = [] {
        std::vector<Triple> t;
        synthetic::Rng rng(515);
        for (uint64_t f = 0; f < 64; ++f) {
            Triple r;
            for (uint64_t i = 0; i < 3; ++i)
                r[i] = ImpressionRecord({1000 * f + 7, 3 * f + i, rng.Range(10, 25), rng.Range(2, 6), Part::kWhole,
                                         rng.Range(-10, 10), rng.Range(-25, 25), rng.Range(-25, 25)});
            t.push_back(r);
        }
        return t;
    }();
    return triples;
}

// Enrollments where the third capture is of another finger: no pivot matches
// both others, the consensus fails and the first impression is merged into the
// second.
const std::vector<Triple>& OneOther() {
    static const std::vector<Triple> triples = [] {
        std::vector<Triple> t;
        synthetic::Rng rng(616);
        for (uint64_t f = 0; f < 64; ++f) {
            Triple r;
            for (uint64_t i = 0; i < 2; ++i)
                r[i] = ImpressionRecord({1000 * f + 9, 3 * f + i, rng.Range(10, 25), rng.Range(2, 6), Part::kWhole,
                                         rng.Range(-10, 10), rng.Range(-25, 25), rng.Range(-25, 25)});
            r[2] = ImpressionRecord({1000 * f + 500009, 1, 15, 4});
            t.push_back(r);
        }
        return t;
    }();
    return triples;
}

void Consolidate(benchmark::State& state, const std::vector<Triple>& triples) {
    static WorkArea area;
    uint8_t out[512];
    size_t i = 0, made = 0, runs = 0;
    for (auto _ : state) {
        const Triple& t = triples[i++ % triples.size()];
        made += Succeeded(ConsolidateEnrollment(area, out, t[0].data(), t[1].data(), t[2].data()));
        ++runs;
        benchmark::DoNotOptimize(out);
    }
    state.counters["made"] = benchmark::Counter(static_cast<double>(made) / static_cast<double>(runs ? runs : 1));
}

void BM_ConsolidateGenuine(benchmark::State& state) { Consolidate(state, Genuine()); }
void BM_ConsolidateOneOther(benchmark::State& state) { Consolidate(state, OneOther()); }

void BM_ConsensusRecord(benchmark::State& state) {
    static WorkArea area;
    const std::vector<Triple>& triples = Genuine();
    size_t i = 0;
    for (auto _ : state) {
        Triple t = triples[i++ % triples.size()];
        ConsolidationWork& w = ConsolidationWorkOf(area);
        benchmark::DoNotOptimize(BuildConsensusRecord(w.matcher, w.consensus, t[0].data(), t[1].data(), t[2].data()));
    }
}

void BM_MergeInto(benchmark::State& state) {
    static WorkArea area;
    const std::vector<Triple>& triples = Genuine();
    size_t i = 0;
    for (auto _ : state) {
        Triple t = triples[i++ % triples.size()];
        ConsolidationWork& w = ConsolidationWorkOf(area);
        MergeInto(w.matcher, w.merge, w.mergeCopy, t[1].data(), t[0].data());
        benchmark::DoNotOptimize(t[0]);
    }
}

BENCHMARK(BM_ConsolidateGenuine);
BENCHMARK(BM_ConsolidateOneOther);
BENCHMARK(BM_ConsensusRecord);
BENCHMARK(BM_MergeInto);

}  // namespace

BENCHMARK_MAIN();

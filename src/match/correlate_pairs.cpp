// SPDX-License-Identifier: Apache-2.0
// CorrelatePairs: candidates of every probe pair from the reference index,
// scored and kept as the best of each probe pair and reference entry, then
// the mutual bests (correlate_pairs_body.h). The plain kernels are here, the
// SSE2 and AVX2 kernels in correlate_pairs_sse2.cpp and _avx2.cpp; the form
// that runs is chosen once (core/simd_dispatch.h). All give the same
// correspondences.
#include "match/correlate_pairs_body.h"
#include "match/correlate_pairs_forms.h"

namespace quorvane {

namespace {

struct PlainKernels {
    static constexpr int32_t kLanes = 1;  // candidates scored at a time

    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        ScoreCandidatesPlain(candidates, count, entries, probes, probeKeys, entryKeys);
    }

    // Mask of the positions from .. from + count - 1 (count 1..64) whose
    // entries lie within 12 pixels of length and 10 steps of second angle b.
    static uint64_t NearInRun(const PairBucketIndex& index, int32_t from, int32_t count, int32_t length, int32_t b) {
        uint64_t mask = 0;
        for (int32_t q = 0; q < count; ++q) {
            const int32_t pos = from + q;
            if (Abs32(index.lengthAt[pos] - length) <= kLengthWindow && AngularDifference(index.secondAt[pos], b) <= kAngleWindow)
                mask |= uint64_t{1} << q;
        }
        return count < 64 ? mask & ((uint64_t{1} << count) - 1) : mask;
    }
};

void CorrelatePairsPlain(MatcherTables& t) { CorrelateBody<PlainKernels>(t); }

struct CorrelateForms {
    using Form = void (*)(MatcherTables&);
    static constexpr Form plain = CorrelatePairsPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(CorrelatePairsSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(CorrelatePairsAvx2);
};

}  // namespace

void CorrelatePairs(MatcherTables& t) { SimdStep<CorrelateForms>::Run(t); }

}  // namespace quorvane

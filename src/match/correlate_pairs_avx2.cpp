// SPDX-License-Identifier: Apache-2.0
// CorrelatePairs with AVX2 kernels: 16 candidates scored at a time, 32
// positions of a run searched at a time. The build compiles this file alone
// for AVX2; CorrelatePairs enters it only where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "match/candidate_scores_avx2.h"
#include "match/correlate_pairs_body.h"
#include "match/correlate_pairs_forms.h"

namespace quorvane {

namespace {

struct Avx2Kernels {
    static constexpr int32_t kLanes = 16;  // candidates scored at a time

    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        ScoreCandidatesAvx2(candidates, count, entries, probes, probeKeys, entryKeys);
    }

    static uint64_t NearInRun(const PairBucketIndex& index, int32_t from, int32_t count, int32_t length, int32_t b) {
        const __m256i l = _mm256_set1_epi8(static_cast<char>(length));
        const __m256i vb = _mm256_set1_epi8(static_cast<char>(b));
        const __m256i turn = _mm256_set1_epi8(static_cast<char>(240));
        const __m256i lengthWindow = _mm256_set1_epi8(kLengthWindow), angleWindow = _mm256_set1_epi8(kAngleWindow);
        const __m256i zero = _mm256_setzero_si256();
        const auto block = [&](int32_t q) {
            const __m256i ml = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index.lengthAt + from + q));
            const __m256i mb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index.secondAt + from + q));
            const __m256i dl = _mm256_or_si256(_mm256_subs_epu8(ml, l), _mm256_subs_epu8(l, ml));
            __m256i db = _mm256_or_si256(_mm256_subs_epu8(mb, vb), _mm256_subs_epu8(vb, mb));
            db = _mm256_min_epu8(db, _mm256_sub_epi8(turn, db));
            // Both differences within their windows: nothing left above either.
            const __m256i near = _mm256_cmpeq_epi8(
                _mm256_or_si256(_mm256_subs_epu8(dl, lengthWindow), _mm256_subs_epu8(db, angleWindow)), zero);
            return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(near))};
        };
        // Both blocks always (the padding past the last position keeps the
        // reads inside the index); runs hold at most 64 positions.
        const uint64_t mask = block(0) | block(32) << 32;
        return count < 64 ? mask & ((uint64_t{1} << count) - 1) : mask;
    }
};

}  // namespace

void CorrelatePairsAvx2(MatcherTables& t) { CorrelateBody<Avx2Kernels>(t); }

}  // namespace quorvane
#endif

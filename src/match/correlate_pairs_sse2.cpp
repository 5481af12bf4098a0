// SPDX-License-Identifier: Apache-2.0
// CorrelatePairs with SSE2 kernels: 8 candidates scored at a time, 16
// positions of a run searched at a time.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)
#include <emmintrin.h>

#include <array>

#include "match/candidate_scores_sse2.h"
#include "match/correlate_pairs_body.h"
#include "match/correlate_pairs_forms.h"

namespace quorvane {

namespace {

// Each byte value in all 16 bytes: one load instead of a broadcast.
struct alignas(16) EveryByte {
    uint8_t bytes[16];
};
constexpr std::array<EveryByte, 256> kEveryByte = [] {
    std::array<EveryByte, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (uint8_t& b : t[static_cast<size_t>(v)].bytes) b = static_cast<uint8_t>(v);
    return t;
}();

struct Sse2Kernels {
    static constexpr int32_t kLanes = 8;  // candidates scored at a time

    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        ScoreCandidatesSse2(candidates, count, entries, probes, probeKeys, entryKeys);
    }

    static uint64_t NearInRun(const PairBucketIndex& index, int32_t from, int32_t count, int32_t length, int32_t b) {
        uint64_t mask = 0;
        const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(kEveryByte[length & 255].bytes));
        const __m128i vb = _mm_load_si128(reinterpret_cast<const __m128i*>(kEveryByte[b & 255].bytes));
        const __m128i turn = _mm_set1_epi8(static_cast<char>(240));
        const __m128i lengthWindow = _mm_set1_epi8(kLengthWindow), angleWindow = _mm_set1_epi8(kAngleWindow);
        const auto block = [&](int32_t q) {
            const __m128i ml = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.lengthAt + from + q));
            const __m128i mb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.secondAt + from + q));
            const __m128i dl = _mm_or_si128(_mm_subs_epu8(ml, l), _mm_subs_epu8(l, ml));
            __m128i db = _mm_or_si128(_mm_subs_epu8(mb, vb), _mm_subs_epu8(vb, mb));
            db = _mm_min_epu8(db, _mm_sub_epi8(turn, db));
            const __m128i near = _mm_and_si128(_mm_cmpeq_epi8(_mm_subs_epu8(dl, lengthWindow), _mm_setzero_si128()),
                                               _mm_cmpeq_epi8(_mm_subs_epu8(db, angleWindow), _mm_setzero_si128()));
            return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(near))};
        };
        // Three blocks always (most runs are shorter; the padding past the last
        // position keeps the reads inside the index), a loop for longer runs.
        mask = block(0) | block(16) << 16 | block(32) << 32;
        for (int32_t q = 48; q < count; q += 16) mask |= block(q) << q;
        return count < 64 ? mask & ((uint64_t{1} << count) - 1) : mask;
    }
};

}  // namespace

void CorrelatePairsSse2(MatcherTables& t) { CorrelateBody<Sse2Kernels>(t); }

}  // namespace quorvane
#endif

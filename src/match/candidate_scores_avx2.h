// SPDX-License-Identifier: Apache-2.0
// The candidate keys of candidate_scores.h in AVX2, 16 candidates at a time:
// for the AVX2 forms of CorrelatePairs and ScorePacked alone. Loads and
// stores are unaligned; the count rounded up to 16 must name readable slots.
#pragma once

#include <immintrin.h>

#include "match/candidate_scores.h"

namespace quorvane {
namespace {

// Two 16-byte feature sets, lo in the low half.
inline __m256i CandidatePair(const PairFeatures* lo, const PairFeatures* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

inline void ScoreCandidatesAvx2(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t j = 0; j < count; j += 16) {
        // Byte-wise differences of the 16 candidates, candidates q and q + 8
        // in the two halves of a register...
        __m256i d[8];
        for (int q = 0; q < 8; ++q) {
            const uint32_t c0 = candidates[j + q], c1 = candidates[j + 8 + q];
            const __m256i r = CandidatePair(&entries[c0 & 0xFFFFu], &entries[c1 & 0xFFFFu]);
            const __m256i p = CandidatePair(&probes[c0 >> 16], &probes[c1 >> 16]);
            d[q] = _mm256_or_si256(_mm256_subs_epu8(r, p), _mm256_subs_epu8(p, r));
        }
        // ...turned into one feature a register, one candidate a 16-bit lane
        // (candidates 0..7 in the low half, 8..15 in the high).
        const __m256i a0 = _mm256_unpacklo_epi8(d[0], d[1]), a1 = _mm256_unpacklo_epi8(d[2], d[3]);
        const __m256i a2 = _mm256_unpacklo_epi8(d[4], d[5]), a3 = _mm256_unpacklo_epi8(d[6], d[7]);
        const __m256i h0 = _mm256_unpackhi_epi8(d[0], d[1]), h1 = _mm256_unpackhi_epi8(d[2], d[3]);
        const __m256i h2 = _mm256_unpackhi_epi8(d[4], d[5]), h3 = _mm256_unpackhi_epi8(d[6], d[7]);
        const __m256i b0 = _mm256_unpacklo_epi16(a0, a1), b1 = _mm256_unpackhi_epi16(a0, a1);
        const __m256i b2 = _mm256_unpacklo_epi16(a2, a3), b3 = _mm256_unpackhi_epi16(a2, a3);
        const __m256i g = _mm256_unpacklo_epi32(_mm256_unpacklo_epi16(h0, h1), _mm256_unpacklo_epi16(h2, h3));
        const __m256i c0 = _mm256_unpacklo_epi32(b0, b2), c1 = _mm256_unpackhi_epi32(b0, b2);
        const __m256i c2 = _mm256_unpacklo_epi32(b1, b3), c3 = _mm256_unpackhi_epi32(b1, b3);
        const __m256i dl = _mm256_unpacklo_epi8(c0, zero);
        __m256i da = _mm256_unpackhi_epi8(c0, zero);
        __m256i db = _mm256_unpacklo_epi8(c1, zero);
        const __m256i t1 = _mm256_unpackhi_epi8(c1, zero), t2 = _mm256_unpacklo_epi8(c2, zero);
        const __m256i u = _mm256_unpackhi_epi8(c2, zero), v = _mm256_unpacklo_epi8(c3, zero);
        const __m256i w = _mm256_unpackhi_epi8(c3, zero), t = _mm256_unpacklo_epi8(g, zero);
        const __m256i turn = _mm256_set1_epi16(240);
        da = _mm256_min_epi16(da, _mm256_sub_epi16(turn, da));
        db = _mm256_min_epi16(db, _mm256_sub_epi16(turn, db));
        // Base similarity; for a kept candidate 166..963.
        const __m256i base = _mm256_sub_epi16(
            _mm256_set1_epi16(kBaseSimilarity),
            _mm256_add_epi16(_mm256_mullo_epi16(dl, _mm256_set1_epi16(44)),
                          _mm256_mullo_epi16(_mm256_add_epi16(da, db), _mm256_set1_epi16(30))));
        // Type factor 853, 1024 or 1229 by the number of agreeing types.
        const __m256i e1 = _mm256_cmpeq_epi16(t1, zero), e2 = _mm256_cmpeq_epi16(t2, zero);
        const __m256i step = _mm256_set1_epi16(171);
        const __m256i factor = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_set1_epi16(853), _mm256_and_si256(_mm256_and_si256(e1, e2), _mm256_set1_epi16(34))),
            _mm256_add_epi16(_mm256_and_si256(e1, step), _mm256_and_si256(e2, step)));
        // (base * factor + 512) / 1024 from the 32-bit product's halves.
        const __m256i low = _mm256_mullo_epi16(base, factor), high = _mm256_mulhi_epu16(base, factor);
        __m256i s = _mm256_add_epi16(_mm256_slli_epi16(high, 6),
                                  _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(low, 9), _mm256_set1_epi16(1)), 1));
        // (32 - u - v) * s / 32, then (40 - w - t) * s / 40 (as s / 8 * 52429 / 2^18).
        s = _mm256_srli_epi16(_mm256_mullo_epi16(s, _mm256_sub_epi16(_mm256_set1_epi16(32), _mm256_add_epi16(u, v))), 5);
        const __m256i wt = _mm256_add_epi16(w, t);
        s = _mm256_mullo_epi16(s, _mm256_sub_epi16(_mm256_set1_epi16(40), wt));
        s = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(s, 3), _mm256_set1_epi16(static_cast<int16_t>(52429))), 2);
        const __m256i valid = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi16(base, _mm256_set1_epi16(kMinSimilarity)),
                          _mm256_cmpgt_epi16(_mm256_set1_epi16(16), _mm256_or_si256(u, v))),
            _mm256_and_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(32), _mm256_or_si256(w, t)),
                          _mm256_cmpgt_epi16(_mm256_set1_epi16(40), wt)));
        // The keys of the candidates (0 where rejected).
        s = _mm256_and_si256(s, valid);
        const __m256i taken = _mm256_cmpgt_epi16(s, zero);
        for (int half = 0; half < 2; ++half) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(candidates + j + 8 * half));
            const __m128i s8 = half ? _mm256_extracti128_si256(s, 1) : _mm256_castsi256_si128(s);
            const __m128i t8 = half ? _mm256_extracti128_si256(taken, 1) : _mm256_castsi256_si128(taken);
            const __m256i sim = _mm256_cvtepu16_epi32(s8), keep = _mm256_cvtepi16_epi32(t8);
            const __m256i e = _mm256_and_si256(c, _mm256_set1_epi32(0xFFFF)), i = _mm256_srli_epi32(c, 16);
            const __m256i pk = _mm256_or_si256(_mm256_slli_epi32(sim, 10), _mm256_sub_epi32(_mm256_set1_epi32(1023), e));
            const __m256i ek = _mm256_or_si256(_mm256_slli_epi32(sim, 8), _mm256_sub_epi32(_mm256_set1_epi32(255), i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(probeKeys + j + 8 * half), _mm256_and_si256(pk, keep));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(entryKeys + j + 8 * half), _mm256_and_si256(ek, keep));
        }
    }
}

}  // namespace
}  // namespace quorvane

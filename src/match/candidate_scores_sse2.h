// SPDX-License-Identifier: Apache-2.0
// The candidate keys of candidate_scores.h in SSE2, 8 candidates at a time:
// for the SSE2 forms of CorrelatePairs and ScorePacked alone. Loads and
// stores are unaligned (the tables need no more than their types'
// alignment); the count rounded up to 8 must name readable slots.
#pragma once

#include <emmintrin.h>

#include "match/candidate_scores.h"

namespace quorvane {
namespace {

inline void ScoreCandidatesSse2(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
    const __m128i zero = _mm_setzero_si128();
    for (int32_t j = 0; j < count; j += 8) {
        // Byte-wise differences of the eight candidates, one candidate a register...
        __m128i d[8];
        for (int q = 0; q < 8; ++q) {
            const uint32_t c = candidates[j + q];
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&entries[c & 0xFFFFu]));
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&probes[c >> 16]));
            d[q] = _mm_or_si128(_mm_subs_epu8(r, p), _mm_subs_epu8(p, r));
        }
        // ...turned into one feature a register, one candidate a 16-bit lane.
        const __m128i a0 = _mm_unpacklo_epi8(d[0], d[1]), a1 = _mm_unpacklo_epi8(d[2], d[3]);
        const __m128i a2 = _mm_unpacklo_epi8(d[4], d[5]), a3 = _mm_unpacklo_epi8(d[6], d[7]);
        const __m128i h0 = _mm_unpackhi_epi8(d[0], d[1]), h1 = _mm_unpackhi_epi8(d[2], d[3]);
        const __m128i h2 = _mm_unpackhi_epi8(d[4], d[5]), h3 = _mm_unpackhi_epi8(d[6], d[7]);
        const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
        const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
        const __m128i g = _mm_unpacklo_epi32(_mm_unpacklo_epi16(h0, h1), _mm_unpacklo_epi16(h2, h3));
        const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
        const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
        const __m128i dl = _mm_unpacklo_epi8(c0, zero);
        __m128i da = _mm_unpackhi_epi8(c0, zero);
        __m128i db = _mm_unpacklo_epi8(c1, zero);
        const __m128i t1 = _mm_unpackhi_epi8(c1, zero), t2 = _mm_unpacklo_epi8(c2, zero);
        const __m128i u = _mm_unpackhi_epi8(c2, zero), v = _mm_unpacklo_epi8(c3, zero);
        const __m128i w = _mm_unpackhi_epi8(c3, zero), t = _mm_unpacklo_epi8(g, zero);
        const __m128i turn = _mm_set1_epi16(240);
        da = _mm_min_epi16(da, _mm_sub_epi16(turn, da));
        db = _mm_min_epi16(db, _mm_sub_epi16(turn, db));
        // Base similarity; for a kept candidate 166..963.
        const __m128i base = _mm_sub_epi16(
            _mm_set1_epi16(kBaseSimilarity),
            _mm_add_epi16(_mm_mullo_epi16(dl, _mm_set1_epi16(44)),
                          _mm_mullo_epi16(_mm_add_epi16(da, db), _mm_set1_epi16(30))));
        // Type factor 853, 1024 or 1229 by the number of agreeing types.
        const __m128i e1 = _mm_cmpeq_epi16(t1, zero), e2 = _mm_cmpeq_epi16(t2, zero);
        const __m128i step = _mm_set1_epi16(171);
        const __m128i factor = _mm_add_epi16(
            _mm_add_epi16(_mm_set1_epi16(853), _mm_and_si128(_mm_and_si128(e1, e2), _mm_set1_epi16(34))),
            _mm_add_epi16(_mm_and_si128(e1, step), _mm_and_si128(e2, step)));
        // (base * factor + 512) / 1024 from the 32-bit product's halves.
        const __m128i low = _mm_mullo_epi16(base, factor), high = _mm_mulhi_epu16(base, factor);
        __m128i s = _mm_add_epi16(_mm_slli_epi16(high, 6),
                                  _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(low, 9), _mm_set1_epi16(1)), 1));
        // (32 - u - v) * s / 32, then (40 - w - t) * s / 40 (as s / 8 * 52429 / 2^18).
        s = _mm_srli_epi16(_mm_mullo_epi16(s, _mm_sub_epi16(_mm_set1_epi16(32), _mm_add_epi16(u, v))), 5);
        const __m128i wt = _mm_add_epi16(w, t);
        s = _mm_mullo_epi16(s, _mm_sub_epi16(_mm_set1_epi16(40), wt));
        s = _mm_srli_epi16(_mm_mulhi_epu16(_mm_srli_epi16(s, 3), _mm_set1_epi16(static_cast<int16_t>(52429))), 2);
        const __m128i valid = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi16(base, _mm_set1_epi16(kMinSimilarity)),
                          _mm_cmplt_epi16(_mm_or_si128(u, v), _mm_set1_epi16(16))),
            _mm_and_si128(_mm_cmplt_epi16(_mm_or_si128(w, t), _mm_set1_epi16(32)),
                          _mm_cmplt_epi16(wt, _mm_set1_epi16(40))));
        // The keys of the candidates (0 where rejected).
        s = _mm_and_si128(s, valid);
        const __m128i taken = _mm_cmpgt_epi16(s, zero);
        for (int half = 0; half < 2; ++half) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidates + j + 4 * half));
            const __m128i sim = half ? _mm_unpackhi_epi16(s, zero) : _mm_unpacklo_epi16(s, zero);
            const __m128i keep = half ? _mm_unpackhi_epi16(taken, taken) : _mm_unpacklo_epi16(taken, taken);
            const __m128i e = _mm_and_si128(c, _mm_set1_epi32(0xFFFF)), i = _mm_srli_epi32(c, 16);
            const __m128i pk = _mm_or_si128(_mm_slli_epi32(sim, 10), _mm_sub_epi32(_mm_set1_epi32(1023), e));
            const __m128i ek = _mm_or_si128(_mm_slli_epi32(sim, 8), _mm_sub_epi32(_mm_set1_epi32(255), i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(probeKeys + j + 4 * half), _mm_and_si128(pk, keep));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entryKeys + j + 4 * half), _mm_and_si128(ek, keep));
        }
    }
}

}  // namespace
}  // namespace quorvane

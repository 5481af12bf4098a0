// SPDX-License-Identifier: Apache-2.0
// The bit pre-filter of DetectMinutiae in AVX2 vectors, with the bits of the
// plain form (detect_minutiae.cpp): a row's bits 32 pixels a step (the last
// 32 of a row overlapping the ones before, whose bits they repeat), and the
// odd crossings four words of a row at a time, the words beyond the row
// zero. The build compiles this file alone for AVX2; the step enters it
// only where the processor runs AVX2.
#include "minutiae/prefilter_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

namespace quorvane {

namespace {

// The row's bits; false when it holds a value other than 0, 254 and 255.
bool ToBits(const uint8_t* row, int32_t w, size_t words, BitRow& bits) {
    for (size_t k = 0; k < words; ++k) bits.notRidge[k] = bits.zero[k] = 0;
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi8(static_cast<char>(254));
    __m256i usual = _mm256_set1_epi8(-1);  // bytes that were 0 or at least 254 so far
    for (int32_t x = 0;; x += 32) {
        if (x > w - 32) x = w - 32;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i z = _mm256_cmpeq_epi8(v, zero);
        usual = _mm256_and_si256(usual, _mm256_or_si256(z, _mm256_cmpeq_epi8(_mm256_max_epu8(v, top), v)));
        const uint64_t notRidge = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 6)));
        const uint64_t isZero = static_cast<uint32_t>(_mm256_movemask_epi8(z));
        const size_t k = static_cast<size_t>(x) / 64;
        const int32_t at = x % 64;
        bits.notRidge[k] |= notRidge << at;
        bits.zero[k] |= isZero << at;
        if (at > 32) {
            bits.notRidge[k + 1] |= notRidge >> (64 - at);
            bits.zero[k + 1] |= isZero >> (64 - at);
        }
        if (x == w - 32) break;
    }
    return _mm256_movemask_epi8(usual) == -1;
}

// Words k .. k + 3 of a row of bits, those from `words` on zero.
inline __m256i Words(const uint64_t* p, size_t k, size_t words) {
    const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
    const __m256i inside = _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<int64_t>(words - k)), lanes);
    return _mm256_maskload_epi64(reinterpret_cast<const long long*>(p + k), inside);
}

// Bit x: pixel x - 1 and pixel x + 1, from the words v and the words before
// (`before`, its last lane) and after (`after`, its first lane).
inline __m256i Left(__m256i v, __m256i before) {
    const __m256i shifted = _mm256_blend_epi32(_mm256_permute4x64_epi64(v, 0x90), _mm256_permute4x64_epi64(before, 0xFF), 0x03);
    return _mm256_or_si256(_mm256_slli_epi64(v, 1), _mm256_srli_epi64(shifted, 63));
}
inline __m256i Right(__m256i v, __m256i after) {
    const __m256i shifted = _mm256_blend_epi32(_mm256_permute4x64_epi64(v, 0xF9), _mm256_permute4x64_epi64(after, 0x00), 0xC0);
    return _mm256_or_si256(_mm256_srli_epi64(v, 1), _mm256_slli_epi64(shifted, 63));
}

// The crossing test of OddCrossings (detect_minutiae.cpp) on four words at a time.
void OddCrossings(const BitRow& a, const BitRow& c, const BitRow& b, size_t words, uint64_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i beforeA = zero, beforeC = zero, beforeB = zero;
    __m256i va = Words(a.notRidge, 0, words), vc = Words(c.notRidge, 0, words), vb = Words(b.notRidge, 0, words);
    for (size_t k = 0; k < words; k += 4) {
        const bool more = k + 4 < words;
        const __m256i na = more ? Words(a.notRidge, k + 4, words) : zero;
        const __m256i nc = more ? Words(c.notRidge, k + 4, words) : zero;
        const __m256i nb = more ? Words(b.notRidge, k + 4, words) : zero;
        // Neighbours in code order: above, upper right, right, lower right,
        // below, lower left, left, upper left.
        const __m256i n[8] = {va, Right(va, na), Right(vc, nc), Right(vb, nb), vb, Left(vb, beforeB), Left(vc, beforeC),
                              Left(va, beforeA)};
        __m256i odd = _mm256_andnot_si256(n[0], n[7]);
        for (int32_t i = 1; i < 8; ++i) odd = _mm256_xor_si256(odd, _mm256_andnot_si256(n[i], n[i - 1]));
        const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
        const __m256i inside = _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<int64_t>(words - k)), lanes);
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(out + k), inside,
                               _mm256_and_si256(Words(c.zero, k, words), odd));
        beforeA = va, beforeC = vc, beforeB = vb;
        va = na, vc = nc, vb = nb;
    }
}

}  // namespace

bool PrefilterAvx2(const PrefilterRows& p) {
    if (p.w < 32) return PrefilterPlain(p);
    for (int32_t r = p.first; r < 6; ++r)
        if (!ToBits(p.top + static_cast<ptrdiff_t>(r) * p.w, p.w, p.words, p.rows[r])) return false;
    for (int32_t r = 0; r < 4; ++r) OddCrossings(p.rows[r], p.rows[r + 1], p.rows[r + 2], p.words, p.odd[r]);
    for (size_t k = 0; k < p.words; ++k) p.anyOdd[k] = p.odd[0][k] | p.odd[1][k] | p.odd[2][k] | p.odd[3][k];
    return true;
}

}  // namespace quorvane
#endif

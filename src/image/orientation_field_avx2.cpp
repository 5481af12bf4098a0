// SPDX-License-Identifier: Apache-2.0
// The foreground test of EstimateOrientationField in AVX2 vectors, eight
// blocks at a time, as MarkBlocksPlain (orientation_field.cpp) does each.
// The window sums of the tensor are sums of 81 samples of at most 96² in
// size, so E, F and H lie below 2^17 and everything but the products fits
// 32-bit lanes; the products ((E - F)², H², (E + F)² and T·q) are taken in
// 64-bit lanes, the even and the odd blocks apart. E + F >= 50 with q >= 1
// is E + F >= 128. The build compiles this file alone for AVX2; the step
// enters it only where the processor runs AVX2.
#include "image/orientation_field_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "image/extraction_planes.h"

namespace quorvane {

namespace {

inline __m256i Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// All ones in the 64-bit lanes where T * ((E + F)² >> 14) > (E - F)² + H²,
// from the low 32 bits of each lane.
inline __m256i Incoherent(__m256i d, __m256i hh, __m256i gsum, __m256i threshold) {
    const __m256i numerator = _mm256_add_epi64(_mm256_mul_epu32(d, d), _mm256_mul_epu32(hh, hh));
    const __m256i q = _mm256_srli_epi64(_mm256_mul_epu32(gsum, gsum), 14);
    return _mm256_cmpgt_epi64(_mm256_mul_epu32(q, threshold), numerator);
}

}  // namespace

void MarkBlocksAvx2(const MarkedBlocks& b, uint8_t* out) {
    const __m256i eight = _mm256_set1_epi32(8), four = _mm256_set1_epi32(4);
    const __m256i threshold = _mm256_set1_epi32(b.threshold);
    const __m256i fewest = _mm256_set1_epi32(kStrongNeeded), least = _mm256_set1_epi32(127);
    const __m128i background = _mm_set1_epi8(static_cast<char>(kBackgroundBit));
    int32_t k = 0;
    for (; k + 8 <= b.n; k += 8) {
        const __m256i e = _mm256_srli_epi32(_mm256_add_epi32(Load(b.sxx + k), eight), 4);
        const __m256i f = _mm256_srli_epi32(_mm256_add_epi32(Load(b.syy + k), eight), 4);
        const __m256i gsum = _mm256_add_epi32(e, f);
        const __m256i d = _mm256_abs_epi32(_mm256_sub_epi32(e, f));
        const __m256i hh = _mm256_srli_epi32(_mm256_add_epi32(_mm256_abs_epi32(Load(b.sxy + k)), four), 3);
        const __m256i even = Incoherent(d, hh, gsum, threshold);
        const __m256i odd = Incoherent(_mm256_srli_epi64(d, 32), _mm256_srli_epi64(hh, 32),
                                       _mm256_srli_epi64(gsum, 32), threshold);
        const __m256i incoherent =
            _mm256_and_si256(_mm256_blend_epi32(even, odd, 0xAA), _mm256_cmpgt_epi32(gsum, least));
        const __m256i weak = _mm256_cmpgt_epi32(fewest, Load(b.strong + k));
        const __m256i flags = _mm256_or_si256(incoherent, weak);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(flags), _mm256_extracti128_si256(flags, 1));
        const __m128i bytes = _mm_and_si128(_mm_packs_epi16(words, words), background);
        const __m128i orientations = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.orientations + k));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(bytes, orientations));
    }
    if (k < b.n) {
        MarkedBlocks rest = b;
        rest.sxx += k, rest.syy += k, rest.sxy += k, rest.strong += k, rest.orientations += k, rest.n -= k;
        MarkBlocksPlain(rest, out + k);
    }
}

}  // namespace quorvane
#endif

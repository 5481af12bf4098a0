// SPDX-License-Identifier: Apache-2.0
// Two parts of EstimateOrientationField in AVX2 vectors, eight blocks at a
// time, as the plain forms (orientation_field.cpp) do each.
//
// The samples: the 32 bytes from a sample's pixel in block j0 hold in the low
// byte of each 32-bit lane that pixel of blocks j0 .. j0 + 7 (blocks are 4
// pixels apart), and its stretched level is gathered from the 32-bit table.
// Gradients stay below 2^11 in size, so all is exact in 32-bit lanes.
//
// The foreground test: the window sums of the tensor are sums of 81 samples of at most 96² in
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

// The samples' levels of blocks j .. j + 7 at (dx, dy) from their centres.
struct Levels {
    const uint8_t* centre;
    ptrdiff_t w;
    const int32_t* table;
    __m256i operator()(int32_t dx, int32_t dy) const {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + dy * w + dx));
        return _mm256_i32gather_epi32(table, _mm256_and_si256(pixels, _mm256_set1_epi32(0xFF)), 4);
    }
};

// g / 16 rounded half away from zero.
inline __m256i RoundSixteenth(__m256i g) {
    const __m256i r = _mm256_srli_epi32(_mm256_add_epi32(_mm256_abs_epi32(g), _mm256_set1_epi32(8)), 4);
    return _mm256_sign_epi32(r, g);
}

inline void Store8(int16_t* p, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

}  // namespace

void SampleBlocksAvx2(const SampleRow& row) {
    // The last block stays with the plain form: the 32 bytes of its row
    // would reach past the pixels the plain form reads.
    int32_t j = 0;
    const __m256i three = _mm256_set1_epi32(3), strongest = _mm256_set1_epi32(kStrongGradient);
    const __m256i one = _mm256_set1_epi32(1);
    for (; j + 9 <= row.bw; j += 8) {
        const Levels Q{row.centre + 4 * j, row.w, row.wideTable};
        const __m256i ul = Q(-1, -1), ur = Q(1, -1), dl = Q(-1, 1), dr = Q(1, 1);
        const __m256i diagonal = _mm256_sub_epi32(dr, ul);  // in both gradients
        const __m256i gx = RoundSixteenth(_mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(Q(1, 0), Q(-1, 0)), three),
                             _mm256_sub_epi32(Q(2, 0), Q(-2, 0))),
            _mm256_add_epi32(diagonal, _mm256_sub_epi32(ur, dl))));
        const __m256i gy = RoundSixteenth(_mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(Q(0, 1), Q(0, -1)), three),
                             _mm256_sub_epi32(Q(0, 2), Q(0, -2))),
            _mm256_add_epi32(diagonal, _mm256_sub_epi32(dl, ur))));
        const __m256i xx = _mm256_mullo_epi32(gx, gx), yy = _mm256_mullo_epi32(gy, gy);
        Store8(row.xx + j, xx);
        Store8(row.yy + j, yy);
        Store8(row.xy + j, _mm256_mullo_epi32(gx, gy));
        Store8(row.strong + j, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(xx, yy), strongest), one));
    }
    SampleBlocksPlain(row, j);
}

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
        // The last few of a row as eight, the lanes beyond them zero.
        const int32_t rest = b.n - k;
        int32_t xx[8] = {}, yy[8] = {}, xy[8] = {}, strong[8] = {};
        uint8_t orientations[8] = {}, marked[8];
        for (int32_t i = 0; i < rest; ++i) {
            xx[i] = b.sxx[k + i], yy[i] = b.syy[k + i], xy[i] = b.sxy[k + i], strong[i] = b.strong[k + i];
            orientations[i] = b.orientations[k + i];
        }
        MarkBlocksAvx2(MarkedBlocks{xx, yy, xy, strong, orientations, 8, b.threshold}, marked);
        for (int32_t i = 0; i < rest; ++i) out[k + i] = marked[i];
    }
}

}  // namespace quorvane
#endif

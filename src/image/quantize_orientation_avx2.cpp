// SPDX-License-Identifier: Apache-2.0
// QuantizeOrientations in AVX2 vectors, eight tensors at a time, as
// QuantizeOrientation (quantize_orientation.cpp) does each. Eight whose sums
// all lie within 2^22 in size (the window sums of the orientation steps lie
// far below) take 32-bit lanes, where nothing overflows: the differences and
// doubled cross sums stay below 2^23 and 49 times the smaller plus half the
// larger below 2^29. The one division is taken in doubles: both operands are
// exact there, the quotient (below 50) is correctly rounded, and one that is
// not whole lies at least 1 / 2^29 below the next whole number, far more than
// a double's spacing there, so truncation gives the floor. Others go one at
// a time; the last few of a row go as eight with zero lanes behind them. The build compiles this file alone for
// AVX2; the steps enter it only where the processor runs AVX2.
#include "image/quantize_orientation_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "image/ridge_steps.h"
#include "image/ridge_tables.h"

namespace quorvane {

namespace {

constexpr int32_t kLaneLimit = 1 << 22;

inline __m256i Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// floor(num / den) of eight lanes, 0 <= num < 2^29, 1 <= den < 2^24 (see above).
inline __m256i Quotients(__m256i num, __m256i den) {
    auto Four = [](__m128i n4, __m128i d4) {
        return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(n4), _mm256_cvtepi32_pd(d4)));
    };
    const __m128i lo = Four(_mm256_castsi256_si128(num), _mm256_castsi256_si128(den));
    const __m128i hi = Four(_mm256_extracti128_si256(num, 1), _mm256_extracti128_si256(den, 1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Eight orientations; false (nothing written) when a sum is too large for
// the 32-bit lanes.
inline bool Eight(const int32_t* sxx, const int32_t* syy, const int32_t* sxy, uint8_t* out) {
    const __m256i xx = Load(sxx), yy = Load(syy), xy = Load(sxy);
    const __m256i limit = _mm256_set1_epi32(kLaneLimit), negativeLimit = _mm256_set1_epi32(-kLaneLimit);
    auto Outside = [&](__m256i v) {
        return _mm256_or_si256(_mm256_cmpgt_epi32(v, limit), _mm256_cmpgt_epi32(negativeLimit, v));
    };
    const __m256i large = _mm256_or_si256(_mm256_or_si256(Outside(xx), Outside(yy)), Outside(xy));
    if (!_mm256_testz_si256(large, large)) return false;
    const __m256i d = _mm256_sub_epi32(xx, yy);
    const __m256i b = _mm256_abs_epi32(d);
    const __m256i c = _mm256_slli_epi32(_mm256_abs_epi32(xy), 1);
    const __m256i m = _mm256_max_epi32(b, c);
    const __m256i smaller = _mm256_min_epi32(b, c);
    const __m256i bLarger = _mm256_cmpeq_epi32(m, b);  // b >= c
    const __m256i scaledRange = _mm256_cmpgt_epi32(m, _mm256_set1_epi32(49));  // m >= 50
    // The larger scales to 49; the other to (49 * smaller + m / 2) / m.
    const __m256i num = _mm256_add_epi32(_mm256_mullo_epi32(smaller, _mm256_set1_epi32(49)), _mm256_srli_epi32(m, 1));
    const __m256i scaled = Quotients(num, _mm256_max_epi32(m, _mm256_set1_epi32(1)));
    const __m256i forty9 = _mm256_set1_epi32(49);
    const __m256i bs = _mm256_blendv_epi8(b, _mm256_blendv_epi8(scaled, forty9, bLarger), scaledRange);
    const __m256i cs = _mm256_blendv_epi8(c, _mm256_blendv_epi8(forty9, scaled, bLarger), scaledRange);
    alignas(32) int32_t index[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(index),
                       _mm256_add_epi32(_mm256_mullo_epi32(cs, _mm256_set1_epi32(50)), bs));
    const uint8_t* table = &HalfAngleTable[0][0];
    const __m256i a = _mm256_setr_epi32(table[index[0]], table[index[1]], table[index[2]], table[index[3]],
                                        table[index[4]], table[index[5]], table[index[6]], table[index[7]]);
    // Folded into the half turn by the signs: d > 0: a or 120 - a (sxy < 0);
    // else 60 - a (sxy > 0) or 60 + a.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i dPositive = _mm256_cmpgt_epi32(d, zero);
    const __m256i xyNegative = _mm256_cmpgt_epi32(zero, xy), xyPositive = _mm256_cmpgt_epi32(xy, zero);
    const __m256i v120 = _mm256_set1_epi32(120), v60 = _mm256_set1_epi32(60);
    const __m256i whenD = _mm256_blendv_epi8(a, _mm256_sub_epi32(v120, a), xyNegative);
    const __m256i whenNotD = _mm256_blendv_epi8(_mm256_add_epi32(v60, a), _mm256_sub_epi32(v60, a), xyPositive);
    const __m256i folded = _mm256_blendv_epi8(whenNotD, whenD, dPositive);
    // Turned by 60 (folded is 0..120).
    __m256i turned = _mm256_add_epi32(folded, v60);
    turned = _mm256_sub_epi32(turned, _mm256_and_si256(_mm256_cmpgt_epi32(turned, _mm256_set1_epi32(119)), v120));
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(turned), _mm256_extracti128_si256(turned, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    return true;
}

}  // namespace

void QuantizeOrientationsAvx2(const int32_t* sxx, const int32_t* syy, const int32_t* sxy, int32_t n, uint8_t* out) {
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        if (Eight(sxx + k, syy + k, sxy + k, out + k)) continue;
        for (int32_t i = k; i < k + 8; ++i) out[i] = static_cast<uint8_t>(QuantizeOrientation(sxx[i], syy[i], sxy[i]));
    }
    if (k < n) {
        // The last few of a row as eight, the lanes beyond them zero.
        const int32_t rest = n - k;
        int32_t xx[8] = {}, yy[8] = {}, xy[8] = {};
        uint8_t eight[8];
        for (int32_t i = 0; i < rest; ++i) xx[i] = sxx[k + i], yy[i] = syy[k + i], xy[i] = sxy[k + i];
        if (Eight(xx, yy, xy, eight)) {
            for (int32_t i = 0; i < rest; ++i) out[k + i] = eight[i];
        } else {
            for (; k < n; ++k) out[k] = static_cast<uint8_t>(QuantizeOrientation(sxx[k], syy[k], sxy[k]));
        }
    }
}

}  // namespace quorvane
#endif

// SPDX-License-Identifier: Apache-2.0
// NormalizeLocalContrast in AVX2 vectors: the pass of the SSE2 form
// (local_contrast_sse2.cpp), 32 pixels at a time, giving the bytes of the
// plain form. The build compiles this file alone for AVX2; the step enters it
// only where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "image/box_sums_avx2.h"
#include "image/local_contrast_parts.h"

namespace quorvane::contrast {

namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// floor(x / 81) for x <= 81 * 255 as (x * 51782) >> 22 (checked in the SSE2 form).
constexpr int32_t kDiv81 = 51782;

// The window means of a row (WindowMeans), the inner columns 16 at a time
// (the last 16 again, overlapping), the first and last four as running sums;
// w >= 32.
void WindowMeansAvx2(const uint16_t* cols, int32_t w, uint32_t ny, uint16_t* box, uint8_t* out) {
    // Sums of three columns in box, then each window as three of them.
    SumsOfThree16(cols, w, box);
    const __m256i k81 = _mm256_set1_epi16(static_cast<int16_t>(kDiv81));
    const __m256 cells = _mm256_set1_ps(static_cast<float>(9 * ny));
    auto Nine = [&](int32_t c) {
        const __m256i s = _mm256_add_epi16(_mm256_add_epi16(Load(box + c - 3), Load(box + c)), Load(box + c + 3));
        __m256i q;
        if (ny == 9) {
            q = _mm256_srli_epi16(_mm256_mulhi_epu16(s, k81), 6);
        } else {  // the first and last four rows: exact floats, so the truncated quotient is floor
            auto Eight = [&](__m128i s8) {
                return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(s8)), cells));
            };
            const __m256i lo = Eight(_mm256_castsi256_si128(s)), hi = Eight(_mm256_extracti128_si256(s, 1));
            q = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        }
        Store16(out + c, _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1)));
    };
    int32_t x = kRadius;
    for (; x + 16 <= w - kRadius; x += 16) Nine(x);
    if (x < w - kRadius) Nine(w - kRadius - 16);
    uint32_t left = 0, right = 0;  // the clipped windows of the first and last four columns
    for (int32_t k = 0; k < kRadius; ++k) {
        left += cols[k];
        right += cols[w - 1 - k];
    }
    for (int32_t c = 0; c < kRadius; ++c) {
        left += cols[c + kRadius];
        right += cols[w - 1 - c - kRadius];
        const uint32_t n = ny * static_cast<uint32_t>(kRadius + 1 + c);
        out[c] = static_cast<uint8_t>(DivideSmall(left, n));
        out[w - 1 - c] = static_cast<uint8_t>(DivideSmall(right, n));
    }
}

// Deviations of a row from its means, kept in ring row d, and the deviation
// sums moved on by the new row less the row it replaces (old, or none).
void Deviations(const uint8_t* p, const uint8_t* m, const uint8_t* old, uint8_t* d, uint16_t* sums, int32_t w) {
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i pv = Load16(p + x), mv = Load16(m + x);
        const __m128i dv = _mm_or_si128(_mm_subs_epu8(pv, mv), _mm_subs_epu8(mv, pv));
        __m256i v = _mm256_add_epi16(Load(sums + x), _mm256_cvtepu8_epi16(dv));
        if (old) v = _mm256_sub_epi16(v, WidenBytes(old + x));
        Store(sums + x, v);
        Store16(d + x, dv);
    }
    for (; x < w; ++x) {
        const uint8_t dx = static_cast<uint8_t>(p[x] > m[x] ? p[x] - m[x] : m[x] - p[x]);
        sums[x] = static_cast<uint16_t>(sums[x] + dx - (old ? old[x] : 0));
        d[x] = dx;
    }
}

// floor(255 u / d) of eight lanes, exact: 255 u is at most 65025, so it and d
// are exact floats, the quotient is correctly rounded, and a quotient that is
// not whole lies at least 1 / d below the next whole number.
inline __m256i Quotient8(__m128i u8, __m128i d8) {
    const __m256 num = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(u8)), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_div_ps(num, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(d8))));
}

// The stretch of 32 pixels v against their means m and mean deviations s
// (as the plain loop).
inline __m256i Stretch32(__m256i v, __m256i m, __m256i s) {
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
    const __m256i lo = _mm256_subs_epu8(m, s), hi = _mm256_adds_epu8(m, s);
    const __m256i u = _mm256_subs_epu8(v, lo), d = _mm256_max_epu8(_mm256_subs_epu8(hi, lo), one);
    // Quotients of bytes 8k .. 8k + 7, as 32-bit lanes.
    alignas(32) uint8_t ub[32], db[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ub), u);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(db), d);
    __m256i q[4];
    for (int k = 0; k < 4; ++k) q[k] = Quotient8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ub + 8 * k)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(db + 8 * k)));
    // Packed back in order; quotients above 255 (v >= hi) saturate.
    const __m256i w01 = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[0], q[1]), 0xD8);  // bytes 0..15 as words
    const __m256i w23 = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[2], q[3]), 0xD8);  // bytes 16..31
    const __m256i qb = _mm256_permute4x64_epi64(_mm256_packus_epi16(w01, w23), 0xD8);
    const __m256i atOrBelowLo = _mm256_cmpeq_epi8(_mm256_max_epu8(v, lo), lo);
    const __m256i atOrAboveHi = _mm256_cmpeq_epi8(_mm256_max_epu8(v, hi), v);
    const __m256i stretched = _mm256_andnot_si256(atOrBelowLo, _mm256_or_si256(qb, atOrAboveHi));
    const __m256i flat = _mm256_cmpeq_epi8(s, zero);  // s = 0: the pixel keeps its value
    return _mm256_blendv_epi8(stretched, v, flat);
}

// The stretch of one row in place; also takes the row's original pixels out
// of the column sums of the means. w >= 32.
void StretchRow(uint8_t* p, const uint8_t* m, const uint8_t* spread, uint16_t* pixelSums, int32_t w) {
    // The last 32 pixels are read before any is written: they are stretched
    // after the others, overlapping.
    const int32_t last = w - 32, whole = w / 32 * 32;
    const __m256i lastV = Load(p + last);
    alignas(32) uint8_t lastOriginal[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lastOriginal), lastV);
    for (int32_t x = 0; x < whole; x += 32) {
        const __m256i v = Load(p + x);
        Store(p + x, Stretch32(v, Load(m + x), Load(spread + x)));
        Store(pixelSums + x, _mm256_sub_epi16(Load(pixelSums + x), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v))));
        Store(pixelSums + x + 16,
              _mm256_sub_epi16(Load(pixelSums + x + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1))));
    }
    if (whole == w) return;
    Store(p + last, Stretch32(lastV, Load(m + last), Load(spread + last)));
    for (int32_t x = whole; x < w; ++x) pixelSums[x] = static_cast<uint16_t>(pixelSums[x] - lastOriginal[x - last]);
}

// The kernels of the pass (VectorContrastPass).
struct Avx2Kernels {
    static void MoveColumnSums(uint16_t* cols, const uint8_t* add, const uint8_t* sub, int32_t w) {
        quorvane::MoveColumnSums16(cols, add, sub, w);
    }
    static void WindowMeans(const uint16_t* cols, int32_t w, uint32_t ny, uint16_t* box, uint8_t* out) {
        WindowMeansAvx2(cols, w, ny, box, out);
    }
    static void Deviations(const uint8_t* p, const uint8_t* m, const uint8_t* old, uint8_t* d, uint16_t* sums,
                           int32_t w) {
        contrast::Deviations(p, m, old, d, sums, w);
    }
    static void StretchRow(uint8_t* p, const uint8_t* m, const uint8_t* spread, uint16_t* pixelSums, int32_t w) {
        contrast::StretchRow(p, m, spread, pixelSums, w);
    }
};

}  // namespace

void NormalizeLocalContrastAvx2(ImagePlane grey, StepScratch scratch, const ContrastScratch& s) {
    if (grey.w < 32) {
        NormalizeLocalContrastSse2(grey, scratch, s);
        return;
    }
    VectorContrastPass<Avx2Kernels>(grey, scratch, s);
}

}  // namespace quorvane::contrast
#endif

// SPDX-License-Identifier: Apache-2.0
// NormalizeLocalContrast in SSE2 vectors: the same pass as the plain form
// (local_contrast.cpp), 16 pixels at a time, giving the same bytes.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)

#include "core/simd.h"
#include "image/box_sums.h"
#include "image/local_contrast_parts.h"

namespace quorvane::contrast {

namespace {

using simd::Load;
using simd::Load8;
using simd::Store;
using simd::Store8;

// floor(x / 81) for x <= 81 * 255 as (x * 51782) >> 22, a 16-bit multiply-high
// and a shift (51782 = ceil(2^22 / 81)).
constexpr uint32_t kDiv81 = 51782;
constexpr bool Div81IsExact() {
    for (uint32_t x = 0; x <= 81 * 255; ++x)
        if (((x * kDiv81) >> 22) != x / 81) return false;
    return true;
}
static_assert(Div81IsExact(), "the multiply-high must equal the division by 81");

// WindowMeans with the inner columns eight at a time (the windows of full
// height by a multiply-high, the others by division) and the clipped columns
// as running sums; w >= 16 (the form takes no narrower rows).
void WindowMeansSse2(const uint16_t* cols, int32_t w, uint32_t ny, uint16_t* box, uint8_t* out) {
    // Sums of three columns in box, then each window as three of them.
    SumsOfThree(cols, w, box);
    const __m128i k81 = simd::Set16(static_cast<int32_t>(kDiv81));
    const __m128 cells = _mm_set1_ps(static_cast<float>(9 * ny));
    const __m128i zero = _mm_setzero_si128();
    auto Nine = [&](int32_t c) {
        const __m128i s = _mm_add_epi16(_mm_add_epi16(Load(box + c - 3), Load(box + c)), Load(box + c + 3));
        __m128i q;
        if (ny == 9) {
            q = _mm_srli_epi16(_mm_mulhi_epu16(s, k81), 6);
        } else {  // the first and last four rows: exact floats, so the truncated quotient is floor
            auto Four = [&](__m128i s4) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s4), cells)); };
            q = _mm_packs_epi32(Four(_mm_unpacklo_epi16(s, zero)), Four(_mm_unpackhi_epi16(s, zero)));
        }
        Store8(out + c, _mm_packus_epi16(q, q));
    };
    int32_t x = kRadius;
    for (; x + 8 <= w - kRadius; x += 8) Nine(x);
    if (x < w - kRadius) Nine(w - kRadius - 8);
    // The clipped windows of the first and last four columns (w >= 16 here,
    // so each reaches across four whole columns).
    EdgeWindows<kRadius>(cols, w, [&](int32_t c, uint32_t sum, uint32_t columns) {
        out[c] = static_cast<uint8_t>(DivideSmall(sum, ny * columns));
    });
}

// Deviations of a row from its means, kept in ring row d, and the deviation
// sums moved on by the new row less the row it replaces (old, or none).
void Deviations(const uint8_t* p, const uint8_t* m, const uint8_t* old, uint8_t* d, uint16_t* sums, int32_t w) {
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i pv = Load(p + x), mv = Load(m + x);
        const __m128i dv = _mm_or_si128(_mm_subs_epu8(pv, mv), _mm_subs_epu8(mv, pv));
        __m128i lo = _mm_add_epi16(Load(sums + x), _mm_unpacklo_epi8(dv, zero));
        __m128i hi = _mm_add_epi16(Load(sums + x + 8), _mm_unpackhi_epi8(dv, zero));
        if (old) {
            const __m128i ov = Load(old + x);
            lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(ov, zero));
            hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(ov, zero));
        }
        Store(sums + x, lo);
        Store(sums + x + 8, hi);
        Store(d + x, dv);
    }
    for (; x < w; ++x) {
        const uint8_t dx = static_cast<uint8_t>(p[x] > m[x] ? p[x] - m[x] : m[x] - p[x]);
        sums[x] = static_cast<uint16_t>(sums[x] + dx - (old ? old[x] : 0));
        d[x] = dx;
    }
}

// floor(255 u / d) of four lanes, exact: 255 u is at most 65025, so it and d
// are exact floats, the quotient is correctly rounded, and a quotient that is
// not whole lies at least 1 / d below the next whole number.
inline __m128i Quotient4(__m128i u, __m128i d) {
    const __m128 num = _mm_mul_ps(_mm_cvtepi32_ps(u), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_div_ps(num, _mm_cvtepi32_ps(d)));
}

// The stretch of 16 pixels v against their means m and mean deviations s
// (as the plain loop).
inline __m128i Stretch16(__m128i v, __m128i m, __m128i s) {
    const __m128i zero = _mm_setzero_si128(), one = simd::Set8(1);
    const __m128i lo = _mm_subs_epu8(m, s), hi = _mm_adds_epu8(m, s);
    const __m128i u = _mm_subs_epu8(v, lo), d = _mm_max_epu8(_mm_subs_epu8(hi, lo), one);
    const __m128i u0 = _mm_unpacklo_epi8(u, zero), u1 = _mm_unpackhi_epi8(u, zero);
    const __m128i d0 = _mm_unpacklo_epi8(d, zero), d1 = _mm_unpackhi_epi8(d, zero);
    const __m128i q0 = _mm_packs_epi32(Quotient4(_mm_unpacklo_epi16(u0, zero), _mm_unpacklo_epi16(d0, zero)),
                                       Quotient4(_mm_unpackhi_epi16(u0, zero), _mm_unpackhi_epi16(d0, zero)));
    const __m128i q1 = _mm_packs_epi32(Quotient4(_mm_unpacklo_epi16(u1, zero), _mm_unpacklo_epi16(d1, zero)),
                                       Quotient4(_mm_unpackhi_epi16(u1, zero), _mm_unpackhi_epi16(d1, zero)));
    const __m128i q = _mm_packus_epi16(q0, q1);  // quotients above 255 (v >= hi) saturate
    const __m128i atOrBelowLo = _mm_cmpeq_epi8(_mm_max_epu8(v, lo), lo);
    const __m128i atOrAboveHi = _mm_cmpeq_epi8(_mm_max_epu8(v, hi), v);
    const __m128i stretched = _mm_andnot_si128(atOrBelowLo, _mm_or_si128(q, atOrAboveHi));
    const __m128i flat = _mm_cmpeq_epi8(s, zero);  // s = 0: the pixel keeps its value
    return _mm_or_si128(_mm_and_si128(flat, v), _mm_andnot_si128(flat, stretched));
}

// The stretch of one row in place; also takes the row's original pixels out
// of the column sums of the means.
void StretchRow(uint8_t* p, const uint8_t* m, const uint8_t* spread, uint16_t* pixelSums, int32_t w) {
    const __m128i zero = _mm_setzero_si128();
    // The last 16 pixels are read before any is written: they are stretched
    // after the others, overlapping (w >= 16).
    const int32_t last = w - 16, whole = w / 16 * 16;
    const __m128i lastV = Load(p + last);
    uint8_t lastOriginal[16];
    Store(lastOriginal, lastV);
    for (int32_t x = 0; x < whole; x += 16) {
        const __m128i v = Load(p + x);
        Store(p + x, Stretch16(v, Load(m + x), Load(spread + x)));
        Store(pixelSums + x, _mm_sub_epi16(Load(pixelSums + x), _mm_unpacklo_epi8(v, zero)));
        Store(pixelSums + x + 8, _mm_sub_epi16(Load(pixelSums + x + 8), _mm_unpackhi_epi8(v, zero)));
    }
    if (whole == w) return;
    Store(p + last, Stretch16(lastV, Load(m + last), Load(spread + last)));
    for (int32_t x = whole; x < w; ++x) pixelSums[x] = static_cast<uint16_t>(pixelSums[x] - lastOriginal[x - last]);
}

// The kernels of the pass (VectorContrastPass).
struct Sse2Kernels {
    static void MoveColumnSums(uint16_t* cols, const uint8_t* add, const uint8_t* sub, int32_t w) {
        quorvane::MoveColumnSums(cols, add, sub, w);
    }
    static void WindowMeans(const uint16_t* cols, int32_t w, uint32_t ny, uint16_t* box, uint8_t* out) {
        WindowMeansSse2(cols, w, ny, box, out);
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

void NormalizeLocalContrastSse2(ImagePlane grey, StepScratch scratch, const ContrastScratch& s) {
    if (grey.w < 16) {
        NormalizeLocalContrastPlain(grey, scratch, s);
        return;
    }
    VectorContrastPass<Sse2Kernels>(grey, scratch, s);
}

}  // namespace quorvane::contrast
#endif

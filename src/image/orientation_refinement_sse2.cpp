// SPDX-License-Identifier: Apache-2.0
// The per-block-row work of RefineOrientationField in SSE2 vectors: the
// binomial rows 16 and 8 pixels at a time, the samples of eight blocks at a
// time; the same bytes as the plain form (orientation_refinement.cpp).
#include "image/orientation_refinement_forms.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)
#include "core/simd.h"
#include "image/orientation_refinement_body.h"

namespace quorvane {

namespace {

// The binomial means of one row (as the plain loops): the vertical [1 2 1]
// sums 16 at a time, then the horizontal [1 2 1] of them 8 at a time, the
// last of each overlapping; w >= 16.
void BinomialRowSse2(const uint8_t* mid, ptrdiff_t pw, int32_t w, uint16_t* vertical, uint8_t* b) {
    const __m128i zero = _mm_setzero_si128();
    auto Sixteen = [&](int32_t x) {
        const __m128i u = simd::Load(mid + x - pw), c = simd::Load(mid + x), d = simd::Load(mid + x + pw);
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero)),
                                         _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 1));
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero)),
                                         _mm_slli_epi16(_mm_unpackhi_epi8(c, zero), 1));
        simd::Store(vertical + x, lo);
        simd::Store(vertical + x + 8, hi);
    };
    for (int32_t x = 0; x + 16 <= w; x += 16) Sixteen(x);
    Sixteen(w - 16);
    const __m128i eight = simd::Set16(8);
    auto Eight = [&](int32_t x) {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(simd::Load(vertical + x - 1), simd::Load(vertical + x + 1)),
                                          _mm_add_epi16(_mm_slli_epi16(simd::Load(vertical + x), 1), eight));
        const __m128i q = _mm_srli_epi16(sum, 4);
        simd::Store8(b + x, _mm_packus_epi16(q, q));
    };
    int32_t x = 1;
    for (; x + 8 <= w - 1; x += 8) Eight(x);
    if (x < w - 1) Eight(w - 9);
}

// The samples of eight blocks side by side as 16-bit lanes: the byte at
// p, p + 4, .. p + 28 (every fourth byte, the pixel of each block).
inline __m128i EveryFourth(const uint8_t* p) {
    const __m128i low = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(simd::Load(p), low), _mm_and_si128(simd::Load(p + 16), low));
}

// RoundSixteenth of eight lanes (|g| <= 2040).
inline __m128i RoundSixteenth8(__m128i g) {
    const __m128i sign = _mm_srai_epi16(g, 15);
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(g, sign), sign), simd::Set16(8)), 4);
    return _mm_sub_epi16(_mm_xor_si128(r, sign), sign);
}

// The gradient products of blocks j .. j + 7 of a block row (none of them in
// the first or last block column), as the scalar loop: `mid` is the binomial
// row through the block centres, `top` and `bottom` the rows of the outer
// samples above and below (binomial, or raw in the first and last block row).
void Gradients8(const uint8_t* mid, ptrdiff_t pw, const uint8_t* top, const uint8_t* bottom, int32_t j,
                int16_t* xx, int16_t* yy, int16_t* xy) {
    const uint8_t* c = mid + 4 * j + 2;
    auto Q = [&](int32_t dx, int32_t dy) { return EveryFourth(c + dy * pw + dx); };
    const __m128i ul = Q(-1, -1), ur = Q(1, -1), dl = Q(-1, 1), dr = Q(1, 1);
    const __m128i left = Q(-2, 0), right = Q(2, 0);
    const __m128i up = EveryFourth(top + 4 * j + 2), down = EveryFourth(bottom + 4 * j + 2);
    auto Three = [](__m128i v) { return _mm_add_epi16(_mm_add_epi16(v, v), v); };
    const __m128i gx = RoundSixteenth8(_mm_add_epi16(
        _mm_add_epi16(Three(_mm_sub_epi16(Q(1, 0), Q(-1, 0))), _mm_sub_epi16(right, left)),
        _mm_sub_epi16(_mm_add_epi16(ur, dr), _mm_add_epi16(ul, dl))));
    const __m128i gy = RoundSixteenth8(_mm_add_epi16(
        _mm_add_epi16(Three(_mm_sub_epi16(Q(0, 1), Q(0, -1))), _mm_sub_epi16(down, up)),
        _mm_sub_epi16(_mm_add_epi16(dl, dr), _mm_add_epi16(ul, ur))));
    simd::Store(xx + j, _mm_mullo_epi16(gx, gx));
    simd::Store(yy + j, _mm_mullo_epi16(gy, gy));
    simd::Store(xy + j, _mm_mullo_epi16(gx, gy));
}

// The kernels of the block row (VectorRefinementBlockRow).
struct Sse2Kernels {
    static constexpr int32_t kBlocks = 8;
    static void CopyRow(uint8_t* to, const uint8_t* from, size_t n) { simd::CopyRow(to, from, n); }
    static void BinomialRow(const uint8_t* mid, ptrdiff_t pw, int32_t w, uint16_t* vertical, uint8_t* b) {
        BinomialRowSse2(mid, pw, w, vertical, b);
    }
    static void Gradients(const uint8_t* mid, ptrdiff_t pw, const uint8_t* top, const uint8_t* bottom, int32_t j,
                          int16_t* xx, int16_t* yy, int16_t* xy) {
        Gradients8(mid, pw, top, bottom, j, xx, yy, xy);
    }
};

}  // namespace

int32_t RefinementBlockRowSse2(const RefinementRow& row) {
    if (row.w < 16) return RefinementBlockRowPlain(row);
    return VectorRefinementBlockRow<Sse2Kernels>(row);
}

}  // namespace quorvane
#endif

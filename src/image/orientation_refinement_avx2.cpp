// SPDX-License-Identifier: Apache-2.0
// The per-block-row work of RefineOrientationField in AVX2 vectors: the
// binomial rows 16 pixels at a time, the samples of 16 blocks at a time; the
// same bytes as the plain form (orientation_refinement.cpp). The build
// compiles this file alone for AVX2; the step enters it only where the
// processor runs AVX2.
#include "image/orientation_refinement_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

#include "image/orientation_refinement_body.h"

namespace quorvane {

namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline __m256i Widen(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }

// The binomial means of one row: the vertical [1 2 1] sums, then the
// horizontal [1 2 1] of them, 16 at a time, the last of each overlapping; w >= 32.
void BinomialRow(const uint8_t* mid, ptrdiff_t pw, int32_t w, uint16_t* vertical, uint8_t* b) {
    auto Vertical = [&](int32_t x) {
        Store(vertical + x, _mm256_add_epi16(_mm256_add_epi16(Widen(mid + x - pw), Widen(mid + x + pw)),
                                             _mm256_slli_epi16(Widen(mid + x), 1)));
    };
    for (int32_t x = 0; x + 16 <= w; x += 16) Vertical(x);
    Vertical(w - 16);
    const __m256i eight = _mm256_set1_epi16(8);
    auto Horizontal = [&](int32_t x) {
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(Load(vertical + x - 1), Load(vertical + x + 1)),
                                             _mm256_add_epi16(_mm256_slli_epi16(Load(vertical + x), 1), eight));
        const __m256i q = _mm256_srli_epi16(sum, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x),
                         _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1)));
    };
    int32_t x = 1;
    for (; x + 16 <= w - 1; x += 16) Horizontal(x);
    if (x < w - 1) Horizontal(w - 17);
}

// The samples of 16 blocks side by side as 16-bit lanes: the bytes at p, p +
// 4, .. p + 60 (every fourth byte, the pixel of each block).
inline __m256i EveryFourth(const uint8_t* p) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i words = _mm256_packs_epi32(_mm256_and_si256(Load(p), low), _mm256_and_si256(Load(p + 32), low));
    return _mm256_permute4x64_epi64(words, 0xD8);
}

// RoundSixteenth of 16 lanes (|g| <= 2040).
inline __m256i RoundSixteenth16(__m256i g) {
    const __m256i sign = _mm256_srai_epi16(g, 15);
    const __m256i r = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_sub_epi16(_mm256_xor_si256(g, sign), sign), _mm256_set1_epi16(8)), 4);
    return _mm256_sub_epi16(_mm256_xor_si256(r, sign), sign);
}

// The gradient products of blocks j .. j + 15 of a block row (none of them in
// the first or last block column), as the scalar loop: `mid` is the binomial
// row through the block centres, `top` and `bottom` the rows of the outer
// samples above and below (binomial, or raw in the first and last block row).
void Gradients16(const uint8_t* mid, ptrdiff_t pw, const uint8_t* top, const uint8_t* bottom, int32_t j,
                 int16_t* xx, int16_t* yy, int16_t* xy) {
    const uint8_t* c = mid + 4 * j + 2;
    auto Q = [&](int32_t dx, int32_t dy) { return EveryFourth(c + dy * pw + dx); };
    const __m256i ul = Q(-1, -1), ur = Q(1, -1), dl = Q(-1, 1), dr = Q(1, 1);
    const __m256i left = Q(-2, 0), right = Q(2, 0);
    const __m256i up = EveryFourth(top + 4 * j + 2), down = EveryFourth(bottom + 4 * j + 2);
    auto Three = [](__m256i v) { return _mm256_add_epi16(_mm256_add_epi16(v, v), v); };
    const __m256i gx = RoundSixteenth16(_mm256_add_epi16(
        _mm256_add_epi16(Three(_mm256_sub_epi16(Q(1, 0), Q(-1, 0))), _mm256_sub_epi16(right, left)),
        _mm256_sub_epi16(_mm256_add_epi16(ur, dr), _mm256_add_epi16(ul, dl))));
    const __m256i gy = RoundSixteenth16(_mm256_add_epi16(
        _mm256_add_epi16(Three(_mm256_sub_epi16(Q(0, 1), Q(0, -1))), _mm256_sub_epi16(down, up)),
        _mm256_sub_epi16(_mm256_add_epi16(dl, dr), _mm256_add_epi16(ul, ur))));
    Store(xx + j, _mm256_mullo_epi16(gx, gx));
    Store(yy + j, _mm256_mullo_epi16(gy, gy));
    Store(xy + j, _mm256_mullo_epi16(gx, gy));
}

// The kernels of the block row (VectorRefinementBlockRow).
struct Avx2Kernels {
    static constexpr int32_t kBlocks = 16;
    static void CopyRow(uint8_t* to, const uint8_t* from, size_t n) { std::memcpy(to, from, n); }
    static void BinomialRow(const uint8_t* mid, ptrdiff_t pw, int32_t w, uint16_t* vertical, uint8_t* b) {
        quorvane::BinomialRow(mid, pw, w, vertical, b);
    }
    static void Gradients(const uint8_t* mid, ptrdiff_t pw, const uint8_t* top, const uint8_t* bottom, int32_t j,
                          int16_t* xx, int16_t* yy, int16_t* xy) {
        Gradients16(mid, pw, top, bottom, j, xx, yy, xy);
    }
};

}  // namespace

int32_t RefinementBlockRowAvx2(const RefinementRow& row) {
    if (row.w < 32) return RefinementBlockRowSse2(row);
    return VectorRefinementBlockRow<Avx2Kernels>(row);
}

}  // namespace quorvane
#endif

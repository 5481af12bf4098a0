// SPDX-License-Identifier: Apache-2.0
// BinarizeByLocalMean in SSE2 vectors: the pass of the plain form
// (binarize_local_mean.cpp) with the rows 8 and 16 pixels at a time.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)

#include "core/simd.h"
#include "image/binarize_local_mean_parts.h"
#include "image/box_sums.h"

namespace quorvane::localmean {

namespace {

using simd::Load;
using simd::Store;

// One output row: the 11-wide sums of the column sums as sums of three
// (kept in box) and two, compared with ny * 11 * p; the clipped columns at
// either end with running sums. w >= 18.
void BinarizeRow(const uint16_t* cols, const uint8_t* p, uint32_t ny, int32_t w, uint16_t* box, uint8_t* out) {
    SumsOfThree(cols, w, box);
    const __m128i zero = _mm_setzero_si128();
    const __m128i n = simd::Set16(static_cast<int32_t>(ny * 11));
    auto Eight = [&](int32_t c) {
        const __m128i sum = _mm_add_epi16(
            _mm_add_epi16(_mm_add_epi16(Load(box + c - 4), Load(box + c - 1)), Load(box + c + 2)),
            _mm_add_epi16(Load(cols + c + 4), Load(cols + c + 5)));  // columns c-5 .. c+5
        const __m128i np = _mm_mullo_epi16(_mm_unpacklo_epi8(simd::Load8(p + c), zero), n);
        const __m128i dark = _mm_cmpgt_epi16(sum, np);  // n * p < sum
        const __m128i v = _mm_andnot_si128(dark, simd::Set16(255));
        simd::Store8(out + c, _mm_packus_epi16(v, v));
    };
    int32_t x = kRadius;
    for (; x + 8 <= w - kRadius; x += 8) Eight(x);
    if (x < w - kRadius) Eight(w - kRadius - 8);
    EdgeWindows<kRadius>(cols, w, [&](int32_t c, uint32_t sum, uint32_t columns) {
        out[c] = ny * columns * p[c] >= sum ? 255 : 0;
    });
}

// The kernels of the pass (VectorLocalMeanPass).
struct Sse2Kernels {
    static void MoveColumnSums(uint16_t* cols, const uint8_t* add, const uint8_t* sub, int32_t w) {
        quorvane::MoveColumnSums(cols, add, sub, w);
    }
    static void BinarizeRow(const uint16_t* cols, const uint8_t* p, uint32_t ny, int32_t w, uint16_t* box,
                            uint8_t* out) {
        localmean::BinarizeRow(cols, p, ny, w, box, out);
    }
};

}  // namespace

void BinarizeByLocalMeanSse2(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    if (grey.w < 2 * kRadius + 8) {
        BinarizeByLocalMeanPlain(grey, scratch, s);
        return;
    }
    VectorLocalMeanPass<Sse2Kernels>(grey, scratch, s);
}

}  // namespace quorvane::localmean
#endif

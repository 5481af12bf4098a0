// SPDX-License-Identifier: Apache-2.0
// BinarizeByLocalMean in SSE2 vectors: the pass of the plain form
// (binarize_local_mean.cpp) with the rows 8 and 16 pixels at a time.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)
#include <cstring>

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

}  // namespace

// The same pass with the rows in vectors; rows of at least 18 pixels.
void BinarizeByLocalMeanSse2(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    const int32_t w = grey.w, h = grey.h;
    if (w < 2 * kRadius + 8) {
        BinarizeByLocalMeanPlain(grey, scratch, s);
        return;
    }
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* ring = scratch.At<uint8_t>(s.rows);
    uint16_t* cols = scratch.At<uint16_t>(s.sums);
    uint16_t* box = scratch.At<uint16_t>(s.boxes);
    std::memset(cols, 0, 2 * uw);
    auto Slot = [&](int32_t y) { return ring + static_cast<size_t>(y % kRing) * uw; };
    for (int32_t t = 0; t < h + kRadius; ++t) {
        const int32_t leaving = t - kRing;
        if (t < h) {
            uint8_t* copy = Slot(t);  // the ring row of `leaving`, when there is one
            const uint8_t* row = image + static_cast<size_t>(t) * uw;
            MoveColumnSums(cols, row, leaving >= 0 ? copy : nullptr, w);
            std::memcpy(copy, row, uw);
        } else if (leaving >= 0 && leaving < h) {
            MoveColumnSums(cols, nullptr, Slot(leaving), w);
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        BinarizeRow(cols, Slot(o), Span(o, h), w, box, image + static_cast<size_t>(o) * uw);
    }
}

}  // namespace quorvane::localmean
#endif

// SPDX-License-Identifier: Apache-2.0
// BinarizeByLocalMean in AVX2 vectors: the pass of the plain form
// (binarize_local_mean.cpp) with the rows 16 pixels at a time, giving the
// same bytes. The build compiles this file alone for AVX2; the step enters it
// only where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

#include "image/binarize_local_mean_parts.h"
#include "image/box_sums_avx2.h"

namespace quorvane::localmean {

namespace {

// One output row: the 11-wide sums of the column sums as sums of three (kept
// in box) and two, compared with ny * 11 * p, 16 columns at a time (the last
// 16 again, overlapping); the clipped columns at either end with running
// sums. w >= 32.
void BinarizeRow(const uint16_t* cols, const uint8_t* p, uint32_t ny, int32_t w, uint16_t* box, uint8_t* out) {
    SumsOfThree16(cols, w, box);
    const __m256i n = _mm256_set1_epi16(static_cast<int16_t>(ny * 11));
    const __m256i white = _mm256_set1_epi16(255);
    auto Sixteen = [&](int32_t c) {
        const __m256i sum = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_add_epi16(LoadWords(box + c - 4), LoadWords(box + c - 1)), LoadWords(box + c + 2)),
            _mm256_add_epi16(LoadWords(cols + c + 4), LoadWords(cols + c + 5)));  // columns c-5 .. c+5
        const __m256i np = _mm256_mullo_epi16(WidenBytes(p + c), n);
        const __m256i dark = _mm256_cmpgt_epi16(sum, np);  // n * p < sum
        const __m256i v = _mm256_andnot_si256(dark, white);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    };
    int32_t x = kRadius;
    for (; x + 16 <= w - kRadius; x += 16) Sixteen(x);
    if (x < w - kRadius) Sixteen(w - kRadius - 16);
    uint32_t left = 0, right = 0;  // the clipped windows of the first and last five columns
    for (int32_t k = 0; k < kRadius; ++k) {
        left += cols[k];
        right += cols[w - 1 - k];
    }
    for (int32_t c = 0; c < kRadius; ++c) {
        left += cols[c + kRadius];
        right += cols[w - 1 - c - kRadius];
        const uint32_t columns = static_cast<uint32_t>(kRadius + 1 + c);
        out[c] = ny * columns * p[c] >= left ? 255 : 0;
        out[w - 1 - c] = ny * columns * p[w - 1 - c] >= right ? 255 : 0;
    }
}

}  // namespace

void BinarizeByLocalMeanAvx2(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    const int32_t w = grey.w, h = grey.h;
    if (w < 32) {
        BinarizeByLocalMeanSse2(grey, scratch, s);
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
            MoveColumnSums16(cols, row, leaving >= 0 ? copy : nullptr, w);
            std::memcpy(copy, row, uw);
        } else if (leaving >= 0 && leaving < h) {
            MoveColumnSums16(cols, nullptr, Slot(leaving), w);
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        const uint32_t ny = static_cast<uint32_t>((o + kRadius > h - 1 ? h - 1 : o + kRadius) -
                                                  (o - kRadius < 0 ? 0 : o - kRadius) + 1);
        BinarizeRow(cols, Slot(o), ny, w, box, image + static_cast<size_t>(o) * uw);
    }
}

}  // namespace quorvane::localmean
#endif

// SPDX-License-Identifier: Apache-2.0
// BinarizeByLocalMean in AVX2 vectors: the pass of the plain form
// (binarize_local_mean.cpp) with the rows 16 pixels at a time, giving the
// same bytes. The build compiles this file alone for AVX2; the step enters it
// only where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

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

// The kernels of the pass (VectorLocalMeanPass).
struct Avx2Kernels {
    static void MoveColumnSums(uint16_t* cols, const uint8_t* add, const uint8_t* sub, int32_t w) {
        quorvane::MoveColumnSums16(cols, add, sub, w);
    }
    static void BinarizeRow(const uint16_t* cols, const uint8_t* p, uint32_t ny, int32_t w, uint16_t* box,
                            uint8_t* out) {
        localmean::BinarizeRow(cols, p, ny, w, box, out);
    }
};

}  // namespace

void BinarizeByLocalMeanAvx2(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    if (grey.w < 32) {
        BinarizeByLocalMeanSse2(grey, scratch, s);
        return;
    }
    VectorLocalMeanPass<Avx2Kernels>(grey, scratch, s);
}

}  // namespace quorvane::localmean
#endif

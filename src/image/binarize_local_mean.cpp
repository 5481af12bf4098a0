// SPDX-License-Identifier: Apache-2.0
// BinarizeByLocalMean: a pixel at least as bright as the mean of its clipped
// 11 x 11 window (n * p >= sum) becomes 255, a darker one 0. Running column
// sums over a ring of the original rows; output row y is written once input
// row y + 5 has been added. The SSE2 and AVX2 forms work the rows in vectors
// (binarize_local_mean_sse2.cpp, _avx2.cpp) and give the same bytes; the one
// that runs is chosen once (core/simd_dispatch.h).
#include <cstring>

#include "image/binarize_local_mean_parts.h"
#include "image/ridge_steps.h"

namespace quorvane {

using namespace localmean;

size_t BinarizeByLocalMeanReach(int32_t w, int32_t h) {
    return HasBlockGrid(w, h) ? LocalMeanScratch(w, ExtractionLayout::For(MakeBlockGrid(w, h)).scratch).end : kNoFit;
}

// The plain form: the reference of the step.
void localmean::BinarizeByLocalMeanPlain(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    const int32_t w = grey.w, h = grey.h;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* ring = scratch.At<uint8_t>(s.rows);
    uint16_t* cols = scratch.At<uint16_t>(s.sums);
    uint16_t* box = scratch.At<uint16_t>(s.boxes);
    std::memset(cols, 0, 2 * uw);
    auto Slot = [&](int32_t y) { return ring + static_cast<size_t>(y % kRing) * uw; };
    const int32_t inner0 = kRadius < w ? kRadius : w;  // columns with a whole window
    const int32_t inner1 = w - kRadius > inner0 ? w - kRadius : inner0;

    for (int32_t t = 0; t < h + kRadius; ++t) {
        if (t - kRing >= 0 && t - kRing < h) {
            const uint8_t* old = Slot(t - kRing);
            for (int32_t x = 0; x < w; ++x) cols[x] = static_cast<uint16_t>(cols[x] - old[x]);
        }
        if (t < h) {
            uint8_t* copy = Slot(t);
            std::memcpy(copy, image + static_cast<size_t>(t) * uw, uw);
            for (int32_t x = 0; x < w; ++x) cols[x] = static_cast<uint16_t>(cols[x] + copy[x]);
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        const uint8_t* p = Slot(o);
        uint8_t* out = image + static_cast<size_t>(o) * uw;
        const uint32_t ny = Span(o, h);
        for (int32_t x = inner0; x < inner1; ++x)
            box[x] = static_cast<uint16_t>(cols[x - 5] + cols[x - 4] + cols[x - 3] + cols[x - 2] + cols[x - 1] +
                                           cols[x] + cols[x + 1] + cols[x + 2] + cols[x + 3] + cols[x + 4] +
                                           cols[x + 5]);
        const uint16_t n = static_cast<uint16_t>(ny * 11);
        for (int32_t x = inner0; x < inner1; ++x) out[x] = static_cast<uint16_t>(n * p[x]) >= box[x] ? 255 : 0;
        auto Clipped = [&](int32_t x) {
            uint32_t sum = 0;
            for (int32_t k = x - kRadius; k <= x + kRadius; ++k)
                if (k >= 0 && k < w) sum += cols[k];
            out[x] = ny * Span(x, w) * p[x] >= sum ? 255 : 0;
        };
        for (int32_t x = 0; x < inner0; ++x) Clipped(x);
        for (int32_t x = inner1; x < w; ++x) Clipped(x);
    }
}

namespace {

struct LocalMeanForms {
    using Form = void (*)(ImagePlane, StepScratch, const LocalMeanScratch&);
    static constexpr Form plain = BinarizeByLocalMeanPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(BinarizeByLocalMeanSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(BinarizeByLocalMeanAvx2);
};

}  // namespace

void BinarizeByLocalMean(ImagePlane grey, StepScratch scratch) {
    if (!HasBlockGrid(grey.w, grey.h)) return;
    const LocalMeanScratch s(grey.w, scratch.begin);
    if (!InsideArea(s.end)) return;
    SimdStep<LocalMeanForms>::Run(grey, scratch, s);
}

}  // namespace quorvane

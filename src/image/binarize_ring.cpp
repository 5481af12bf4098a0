// SPDX-License-Identifier: Apache-2.0
// BinarizeByRing: a pixel at least as bright as the mean of the eight pixels
// three steps away (the corners and edge centres of a 7 x 7 square) is valley
// (255), a darker one ridge (0). The three outermost rows and columns become
// 255. Results wait in a ring of four rows so every comparison sees the image
// as it was before the step. The rows have plain, SSE2 and AVX2 forms
// (binarize_ring_sse2.cpp, _avx2.cpp) giving the same bytes, chosen once.
#include <cstring>

#include "image/binarize_ring_forms.h"
#include "image/ridge_steps.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr int32_t kRingRows = 4;

struct RingScratch {
    size_t rows, end;
    RingScratch(int32_t w, size_t begin) {
        ScratchCarver c(begin);
        rows = c.Take(kRingRows * static_cast<size_t>(w > 6 ? w - 6 : 0));
        end = c.next;
    }
};

}  // namespace

void RingRowPlain(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t* out) {
    for (int32_t x = 3; x <= w - 4; ++x) {
        // 16-bit sums (at most 8 * 255) so that the row vectorises.
        const uint16_t ringSum = static_cast<uint16_t>(up[x - 3] + up[x] + up[x + 3] + mid[x - 3] + mid[x + 3] +
                                                       down[x - 3] + down[x] + down[x + 3]);
        out[x - 3] = static_cast<uint16_t>(8 * mid[x]) >= ringSum ? 255 : 0;
    }
}

namespace {

struct RingRowForms {
    using Form = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint8_t*);
    static constexpr Form plain = RingRowPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(RingRowSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(RingRowAvx2);
};

}  // namespace

size_t BinarizeByRingReach(int32_t w, int32_t h) {
    return HasBlockGrid(w, h) ? RingScratch(w, ExtractionLayout::For(MakeBlockGrid(w, h)).scratch).end : kNoFit;
}

void BinarizeByRing(ImagePlane grey, StepScratch scratch) {
    const int32_t w = grey.w, h = grey.h;
    if (!HasBlockGrid(w, h)) return;
    const RingScratch s(w, scratch.begin);
    if (!InsideArea(s.end)) return;
    uint8_t* image = grey.pixels;
    auto Row = [&](int32_t y) { return image + static_cast<ptrdiff_t>(y) * w; };
    if (w < 7 || h < 7) {  // no pixel has a whole ring: everything is frame
        std::memset(image, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
        return;
    }
    const int32_t inner = w - 6;
    uint8_t* ring = scratch.At<uint8_t>(s.rows);
    auto Slot = [&](int32_t y) { return ring + static_cast<ptrdiff_t>(y % kRingRows) * inner; };
    auto WriteBack = [&](int32_t y) {
        uint8_t* row = Row(y);
        std::memset(row, 255, 3);
        std::memcpy(row + 3, Slot(y), static_cast<size_t>(inner));
        std::memset(row + w - 3, 255, 3);
    };

    for (int32_t y = 3; y <= h - 4; ++y) {
        if (y - kRingRows >= 3) WriteBack(y - kRingRows);
        const uint8_t* up = Row(y - 3);
        const uint8_t* mid = Row(y);
        const uint8_t* down = Row(y + 3);
        SimdStep<RingRowForms>::Run(up, mid, down, w, Slot(y));
    }
    for (int32_t y = h - 4 - kRingRows + 1 < 3 ? 3 : h - 4 - kRingRows + 1; y <= h - 4; ++y) WriteBack(y);
    std::memset(Row(0), 255, 3 * static_cast<size_t>(w));
    std::memset(Row(h - 3), 255, 3 * static_cast<size_t>(w));
}

}  // namespace quorvane

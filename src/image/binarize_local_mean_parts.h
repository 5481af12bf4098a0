// SPDX-License-Identifier: Apache-2.0
// The pieces of BinarizeByLocalMean that its plain form
// (binarize_local_mean.cpp) and its SSE2 and AVX2 forms
// (binarize_local_mean_sse2.cpp, _avx2.cpp) share: the window, the scratch
// and the forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/simd_dispatch.h"
#include "image/extraction_planes.h"
#include "image/step_scratch.h"

namespace quorvane::localmean {

inline constexpr int32_t kRadius = 5;
inline constexpr int32_t kRing = 2 * kRadius + 1;

struct LocalMeanScratch {
    size_t rows, sums, boxes, end;
    LocalMeanScratch(int32_t w, size_t begin) {
        ScratchCarver c(begin);
        rows = c.Take(kRing * static_cast<size_t>(w));
        sums = c.Take(2 * static_cast<size_t>(w));   // 16-bit column sums, at most 11 * 255
        boxes = c.Take(2 * static_cast<size_t>(w));  // 16-bit window sums, at most 121 * 255
        end = c.next;
    }
};

inline uint32_t Span(int32_t i, int32_t n) {
    const int32_t lo = i - kRadius < 0 ? 0 : i - kRadius;
    const int32_t hi = i + kRadius > n - 1 ? n - 1 : i + kRadius;
    return static_cast<uint32_t>(hi - lo + 1);
}

namespace {

// The pass of the SSE2 and AVX2 forms with the kernels K of a form
// (MoveColumnSums, BinarizeRow): the column sums of the window's rows, each
// row kept in the ring until it leaves the window, and each output row
// binarised against its window's mean. Instantiated only in the files of
// those forms (internal linkage).
template <class K>
void VectorLocalMeanPass(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s) {
    const int32_t w = grey.w, h = grey.h;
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
            K::MoveColumnSums(cols, row, leaving >= 0 ? copy : nullptr, w);
            std::memcpy(copy, row, uw);
        } else if (leaving >= 0 && leaving < h) {
            K::MoveColumnSums(cols, nullptr, Slot(leaving), w);
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        K::BinarizeRow(cols, Slot(o), Span(o, h), w, box, image + static_cast<size_t>(o) * uw);
    }
}

}  // namespace

// The plain form, the reference of the others.
void BinarizeByLocalMeanPlain(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s);
#if QUORVANE_HAVE_SSE2_PATH
// The SSE2 form; the plain form for rows of fewer than 18 pixels.
void BinarizeByLocalMeanSse2(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s);
#endif
#if QUORVANE_HAVE_AVX2_PATH
// The AVX2 form; the SSE2 form for rows of fewer than 32 pixels.
void BinarizeByLocalMeanAvx2(ImagePlane grey, StepScratch scratch, const LocalMeanScratch& s);
#endif

}  // namespace quorvane::localmean

// SPDX-License-Identifier: Apache-2.0
// The pieces of BinarizeByLocalMean that its plain form
// (binarize_local_mean.cpp) and its SSE2 and AVX2 forms
// (binarize_local_mean_sse2.cpp, _avx2.cpp) share: the window, the scratch
// and the forms.
#pragma once

#include <cstddef>
#include <cstdint>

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

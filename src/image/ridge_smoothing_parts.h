// SPDX-License-Identifier: Apache-2.0
// The pieces of SmoothAlongRidges that its plain form (ridge_smoothing.cpp)
// and its SSE2 and AVX2 forms (ridge_smoothing_sse2.cpp, _avx2.cpp) share: the reach of the taps,
// the bands of results, the scratch and the orientation a block is smoothed by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/simd_dispatch.h"
#include "image/extraction_planes.h"
#include "image/step_scratch.h"

namespace quorvane::smoothing {

inline constexpr int32_t kBands = 3;
inline constexpr int32_t kReach = 5;  // largest |dx| or |dy| of a tap

inline constexpr int32_t kWindowRows = 4 + 2 * kReach;  // rows the taps of one block row read

// Quad rows the AVX2 form keeps for one block row (ridge_smoothing_avx2.cpp).
inline constexpr int32_t kQuadRows = 1 + 2 * kReach;
// Block rows more it keeps room for where the area allows, so that it moves
// its quad rows back only once every so many block rows.
inline constexpr int32_t kSpareQuadSteps = 16;

struct SmoothingScratch {
    size_t bands;   // kBands bands of 4 rows x 4 * bw filtered pixels
    size_t rows;    // kWindowRows rows of w + 10 pixels widened to 16 bits, zero outside the image
    size_t inside;  // kWindowRows rows of w + 10 lanes: 1 inside the image, 0 outside
    int32_t quadRows = kQuadRows;  // quad rows of the AVX2 form from `rows` on: kQuadRows + 4 k
    size_t end;
    SmoothingScratch(const BlockGrid& g, size_t begin) {
        const size_t stride = static_cast<size_t>(g.w) + 2 * kReach;
        ScratchCarver c(begin);
        bands = c.Take(static_cast<size_t>(kBands) * 16 * static_cast<size_t>(g.bw));
        rows = c.Take(static_cast<size_t>(kWindowRows) * stride * 2);
        inside = c.Take(static_cast<size_t>(kWindowRows) * stride * 2);
        end = c.next;
        static_assert(kQuadRows * 4 <= 2 * 2 * kWindowRows, "the quad rows fit the plain form's windows");
        // Spare quad rows only inside the area (the sizes the step takes stay the same).
        const size_t quadStep = 4 * 4 * stride;  // four quad rows
        const size_t least = rows + static_cast<size_t>(kQuadRows) * 4 * stride;
        if (least <= kWorkAreaSize) {
            size_t spare = (kWorkAreaSize - least) / quadStep;
            if (spare > kSpareQuadSteps) spare = kSpareQuadSteps;
            quadRows = kQuadRows + 4 * static_cast<int32_t>(spare);
            if (least + spare * quadStep > end) end = least + spare * quadStep;
        }
    }
};

inline int32_t OrientationOf(uint8_t mapByte) {
    int32_t o = mapByte & kOrientationBits;
    return o >= 120 ? o - 120 : o;  // never produced by the orientation steps; kept inside the table
}

// The plain form, the reference of the others.
void SmoothAlongRidgesPlain(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch,
                            const SmoothingScratch& s);

#if QUORVANE_HAVE_SSE2_PATH
// Sizes the SSE2 and AVX2 forms take: rows of at least 16 pixels, and
// coordinates (with the reach of the taps) that fit 16-bit lanes.
inline bool PairFormTakes(int32_t w, int32_t h) { return w >= 16 && w <= 30000 && h <= 30000; }

// The SSE2 form on the rows in pairs; the plain form for other sizes.
void SmoothAlongRidgesSse2(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch,
                           const SmoothingScratch& s);
#endif
#if QUORVANE_HAVE_AVX2_PATH
// The AVX2 form on the rows in fours; the plain form for other sizes.
void SmoothAlongRidgesAvx2(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch,
                           const SmoothingScratch& s);
#endif

}  // namespace quorvane::smoothing

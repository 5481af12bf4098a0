// SPDX-License-Identifier: Apache-2.0
// The forms of the per-block-row work of RefineOrientationField: the binomial
// means of a block row's five pixel rows and, where a vector form takes them,
// the gradient samples of its inner blocks (orientation_refinement_sse2.cpp,
// _avx2.cpp). All give the same bytes; the step takes the one of the
// process's SIMD path (core/simd_dispatch.h).
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane {

struct RefinementRow {
    const uint8_t* image;  // the binary image, w wide
    int32_t w, r, bh, bw;  // block row r of bh, bw blocks across
    uint16_t* vertical;    // w vertical [1 2 1] sums
    uint8_t* smoothed;     // rows 4r .. 4r + 4 of binomial means (row 4r kept from the block row before)
    int16_t* xx;           // the samples of the row's blocks
    int16_t* yy;
    int16_t* xy;
};

// Each returns the end of the blocks 1 .. end - 1 whose samples it wrote (1: none).
int32_t RefinementBlockRowPlain(const RefinementRow& row);
#if QUORVANE_HAVE_SSE2_PATH
int32_t RefinementBlockRowSse2(const RefinementRow& row);
#endif
#if QUORVANE_HAVE_AVX2_PATH
int32_t RefinementBlockRowAvx2(const RefinementRow& row);
#endif

}  // namespace quorvane

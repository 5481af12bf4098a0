// SPDX-License-Identifier: Apache-2.0
// The forms of the foreground test of EstimateOrientationField: a block is
// background when its window holds too few strong gradient samples or its
// summed tensor is too little coherent. The plain form is in
// orientation_field.cpp, the AVX2 form in orientation_field_avx2.cpp; both
// give the same bytes, and the step takes the one of the process's SIMD path
// (core/simd_dispatch.h).
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane {

inline constexpr int32_t kStrongNeeded = 40;  // strong samples for a foreground block

// A chunk of blocks of one row: their window sums and orientations.
struct MarkedBlocks {
    const int32_t* sxx;  // window sums of the tensor samples
    const int32_t* syy;
    const int32_t* sxy;
    const int32_t* strong;         // strong samples in the window
    const uint8_t* orientations;   // the blocks' Orientations
    int32_t n;                     // blocks
    int32_t threshold;             // the least coherence of a foreground block (300, 500 or 900)
};

// out[k] = orientations[k], with kBackgroundBit for a background block.
void MarkBlocks(const MarkedBlocks& blocks, uint8_t* out);

void MarkBlocksPlain(const MarkedBlocks& blocks, uint8_t* out);

#if QUORVANE_HAVE_AVX2_PATH
void MarkBlocksAvx2(const MarkedBlocks& blocks, uint8_t* out);
#endif

}  // namespace quorvane

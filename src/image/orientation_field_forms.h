// SPDX-License-Identifier: Apache-2.0
// The forms of two parts of EstimateOrientationField: the gradient samples of
// a row of blocks, and the foreground test (a block is background when its
// window holds too few strong gradient samples or its summed tensor is too
// little coherent). The plain form is in
// orientation_field.cpp, the AVX2 form in orientation_field_avx2.cpp; both
// give the same bytes, and the step takes the one of the process's SIMD path
// (core/simd_dispatch.h).
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane {

inline constexpr int32_t kStrongNeeded = 40;     // strong samples for a foreground block
inline constexpr int32_t kStrongGradient = 200;  // a strong sample's gx² + gy² is more than this

// One gradient sample a block of a row, on contrast-stretched grey levels.
struct SampleRow {
    const uint8_t* centre;     // the centre pixel (4 j + 2, 4 r + 2) of block 0; block j's is 4 j further
    int32_t w;                 // the image's width
    int32_t bw;                // blocks in the row
    const uint8_t* table;      // the contrast stretch of the grey levels
    const int32_t* wideTable;  // the same, one 32-bit entry a level
    int16_t* xx;               // the blocks' samples gx², gy², gx·gy
    int16_t* yy;
    int16_t* xy;
    int16_t* strong;           // 1 for a strong sample, else 0
};

// The samples of all blocks of the row.
void SampleBlocks(const SampleRow& row);

// The samples of blocks first .. bw - 1.
void SampleBlocksPlain(const SampleRow& row, int32_t first);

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
void SampleBlocksAvx2(const SampleRow& row);
void MarkBlocksAvx2(const MarkedBlocks& blocks, uint8_t* out);
#endif

}  // namespace quorvane

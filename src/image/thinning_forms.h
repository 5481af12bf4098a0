// SPDX-License-Identifier: Apache-2.0
// The forms of thinning on the bit mirror of a binary image: plain
// (thinning.cpp), SSE2 (thinning_sse2.cpp, 128 pixels at a time) and AVX2
// (thinning_avx2.cpp, 256 at a time). Each builds the mirror, runs the passes
// and writes the mirror back, with the same decisions; ThinRidges picks one
// (core/simd_dispatch.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane::thinning {

inline constexpr int32_t kMaxPasses = 6;

// 64-pixel words of one row of the bit mirror.
inline size_t WordsPerRow(int32_t w) { return (static_cast<size_t>(w) + 63) / 64; }

// What the bit-mirror forms work on: the binary image, the rows' flags of the
// two sub-iterations, the mirror (bit x % 64 of word x / 64 set when white),
// the mask of the decidable columns 1..w-2 and two row copies.
struct BitMirror {
    uint8_t* image;
    int32_t w, h;
    uint8_t* flags[2];
    uint64_t* plane;
    uint64_t* decidable;
    uint64_t* copies[2];
};

// One sub-iteration 64 pixels at a time; true when it deleted a pixel. The
// vector forms take it for rows whose words do not fill their vectors.
bool SubIterationBits(int32_t w, int32_t h, int32_t table, uint8_t* flags, uint64_t* plane,
                      const uint64_t* decidable, uint64_t* copies[2]);

void ThinBitMirrorPlain(BitMirror& m);
#if QUORVANE_HAVE_SSE2_PATH
// SubIterationBits with two words a vector; rows of an even number of words.
bool SubIterationBitsSse2(int32_t h, size_t words, int32_t table, uint8_t* flags, uint64_t* plane,
                          const uint64_t* decidable, uint64_t* copies[2]);
void ThinBitMirrorSse2(BitMirror& m);
#endif
#if QUORVANE_HAVE_AVX2_PATH
void ThinBitMirrorAvx2(BitMirror& m);
#endif

}  // namespace quorvane::thinning

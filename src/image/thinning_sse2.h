// The SSE2 forms of thinning on the bit mirror of a binary image
// (thinning_sse2.cpp): the same decisions as the plain forms in thinning.cpp,
// 128 pixels at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/simd.h"

namespace quorvane::thinning {

// 64-pixel words of one row of the bit mirror.
inline size_t WordsPerRow(int32_t w) { return (static_cast<size_t>(w) + 63) / 64; }

#if QUORVANE_SSE2
// SubIterationBits with two words a vector; rows of an even number of words.
bool SubIterationBitsSse2(int32_t h, size_t words, int32_t table, uint8_t* flags, uint64_t* plane,
                          const uint64_t* decidable, uint64_t* copies[2]);
// BuildPlane with the sign bit of 16 pixels a step.
void BuildPlaneSse2(const uint8_t* image, int32_t w, int32_t h, uint64_t* plane);
// WritePlane 16 pixels a step: each bit to a byte of 0 or 255.
void WritePlaneSse2(const uint64_t* plane, int32_t w, int32_t h, uint8_t* image);
#endif

}  // namespace quorvane::thinning

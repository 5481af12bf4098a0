// SPDX-License-Identifier: Apache-2.0
// The ridge Orientation of many summed gradient tensors at once, for the two
// orientation steps: the window sums of a row of blocks are taken in chunks
// and quantised together, so that a vector form can take eight at a time
// (quantize_orientation_avx2.cpp).
#pragma once

#include <cstdint>

#include "image/tensor_window.h"

namespace quorvane {

// out[k] = QuantizeOrientation(sxx[k], syy[k], sxy[k]) for k < n; the form of
// the process's SIMD path (core/simd_dispatch.h).
void QuantizeOrientations(const int32_t* sxx, const int32_t* syy, const int32_t* sxy, int32_t n, uint8_t* out);

// Blocks a chunk of window sums holds.
inline constexpr int32_t kWindowChunk = 64;

// Calls f(j0, n, sxx, syy, sxy) for the blocks j0 .. j0 + n - 1 of a row, in
// chunks of up to kWindowChunk, with the window sums of each block over the
// column sums j - Radius .. j + Radius (clipped to the row).
template <int32_t Radius, class F>
inline void ForWindowChunks(const TensorRing& t, F&& f) {
    int32_t xx[kWindowChunk], yy[kWindowChunk], xy[kWindowChunk];
    const int32_t* const sums[3] = {t.sumXX, t.sumYY, t.sumXY};
    int32_t* const out[3] = {xx, yy, xy};
    for (int32_t j0 = 0; j0 < t.bw; j0 += kWindowChunk) {
        const int32_t n = t.bw - j0 < kWindowChunk ? t.bw - j0 : kWindowChunk;
        WindowSums(sums, 3, Radius, j0, n, out);
        f(j0, n, xx, yy, xy);
    }
}

}  // namespace quorvane

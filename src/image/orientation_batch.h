// SPDX-License-Identifier: Apache-2.0
// The ridge Orientation of many summed gradient tensors at once, for the two
// orientation steps: the window sums of a row of blocks are gathered in
// chunks and quantised together, so that a vector form can take eight at a
// time (quantize_orientation_avx2.cpp).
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
// chunks of up to kWindowChunk, with the window sums of each block
// (SlideTensorWindow).
template <int32_t Radius, class F>
inline void ForWindowChunks(const TensorRing& t, F&& f) {
    int32_t xx[kWindowChunk], yy[kWindowChunk], xy[kWindowChunk];
    int32_t n = 0, j0 = 0;
    SlideTensorWindow<Radius>(t, [&](int32_t j, int32_t sxx, int32_t syy, int32_t sxy) {
        xx[n] = sxx;
        yy[n] = syy;
        xy[n] = sxy;
        if (++n == kWindowChunk) {
            f(j0, n, xx, yy, xy);
            j0 = j + 1;
            n = 0;
        }
    });
    if (n > 0) f(j0, n, xx, yy, xy);
}

}  // namespace quorvane

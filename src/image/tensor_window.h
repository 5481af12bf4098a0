// SPDX-License-Identifier: Apache-2.0
// The gradient tensor sums of the two orientation steps: one sample a block
// (gx², gy², gx·gy) kept in a ring of block rows, 32-bit column sums over the
// block rows of the window, and the window sums along a row of blocks.
//
// Column sums are kept with kColumnPad zero lanes on either side, so that a
// window sum is the plain sum of 2 r + 1 adjacent column sums also at the
// ends of a row. Moving the column sums and taking the window sums have a
// plain and an AVX2 form (tensor_window.cpp, tensor_window_avx2.cpp) that
// give the same sums; the one of the process's SIMD path runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane {

// Gradient divided by 16, rounded half away from zero. Branch-free (the sign
// follows the image): (|g| + 8) / 16 with g's sign.
inline int32_t RoundSixteenth(int32_t g) {
    const int32_t sign = g < 0 ? -1 : 0;
    const int32_t r = (((g ^ sign) - sign) + 8) >> 4;
    return (r ^ sign) - sign;
}

// Zero lanes on either side of a row of column sums: at least the largest
// window radius, 4, and behind the row also the 7 lanes more a vector form
// reads for the last few window sums of a row.
inline constexpr int32_t kColumnPad = 16;

// Bytes of a row of n column sums with its pads.
inline constexpr size_t ColumnSumsBytes(int32_t n) { return sizeof(int32_t) * static_cast<size_t>(n + 2 * kColumnPad); }

// Column sums of `channels` rows of n samples: sums[c][j] += enter[c][j] -
// leave[c][j] for j < n (enter or leave null: no row).
void MoveColumnSums(int32_t* const* sums, const int16_t* const* enter, const int16_t* const* leave, int32_t channels,
                    int32_t n);

// Window sums out[c][k] = sums[c][j0 + k - radius] + ... + sums[c][j0 + k +
// radius] for k < n, over padded column sums (radius 1 .. kColumnPad - 7).
void WindowSums(const int32_t* const* sums, int32_t channels, int32_t radius, int32_t j0, int32_t n,
                int32_t* const* out);

// The tensor samples of the block rows inside a window, in a ring of `rows`
// rows of bw samples, and their column sums (each with its pads).
struct TensorRing {
    int16_t* xx;
    int16_t* yy;
    int16_t* xy;
    int32_t* sumXX;
    int32_t* sumYY;
    int32_t* sumXY;
    int32_t bw;
    int32_t rows;

    // Where block row r keeps its samples in the ring.
    size_t Slot(int32_t r) const { return static_cast<size_t>(r % rows) * static_cast<size_t>(bw); }
    void ClearSums() const {
        std::memset(sumXX - kColumnPad, 0, ColumnSumsBytes(bw));
        std::memset(sumYY - kColumnPad, 0, ColumnSumsBytes(bw));
        std::memset(sumXY - kColumnPad, 0, ColumnSumsBytes(bw));
    }
    // The samples of block j in the ring slot k.
    void Put(size_t k, int32_t j, int32_t gx, int32_t gy) const {
        xx[k + static_cast<size_t>(j)] = static_cast<int16_t>(gx * gx);
        yy[k + static_cast<size_t>(j)] = static_cast<int16_t>(gy * gy);
        xy[k + static_cast<size_t>(j)] = static_cast<int16_t>(gx * gy);
    }
    // Block row `enter` into and block row `leave` out of the column sums
    // (-1: none).
    void Move(int32_t enter, int32_t leave) const {
        int32_t* const sums[3] = {sumXX, sumYY, sumXY};
        const int16_t* in[3] = {nullptr, nullptr, nullptr};
        const int16_t* out[3] = {nullptr, nullptr, nullptr};
        if (enter >= 0) {
            const size_t k = Slot(enter);
            in[0] = xx + k, in[1] = yy + k, in[2] = xy + k;
        }
        if (leave >= 0) {
            const size_t k = Slot(leave);
            out[0] = xx + k, out[1] = yy + k, out[2] = xy + k;
        }
        MoveColumnSums(sums, in, out, 3, bw);
    }
};

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The gradient tensor sums of the two orientation steps: one sample a block
// (gx², gy², gx·gy) kept in a ring of block rows, 32-bit column sums over the
// block rows of the window, and the window sums along a row of blocks.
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

// Adds (sign +1) or removes (sign -1) one row of values to column sums.
template <class T>
inline void Accumulate(int32_t* sums, const T* row, int32_t n, int32_t sign) {
    for (int32_t j = 0; j < n; ++j) sums[j] += sign * static_cast<int32_t>(row[j]);
}

// The tensor samples of the block rows inside a window, in a ring of `rows`
// rows of bw samples, and their column sums.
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
        const size_t bytes = sizeof(int32_t) * static_cast<size_t>(bw);
        std::memset(sumXX, 0, bytes);
        std::memset(sumYY, 0, bytes);
        std::memset(sumXY, 0, bytes);
    }
    // The samples of block j in the ring slot k.
    void Put(size_t k, int32_t j, int32_t gx, int32_t gy) const {
        xx[k + static_cast<size_t>(j)] = static_cast<int16_t>(gx * gx);
        yy[k + static_cast<size_t>(j)] = static_cast<int16_t>(gy * gy);
        xy[k + static_cast<size_t>(j)] = static_cast<int16_t>(gx * gy);
    }
    // Block row r's samples into (sign +1) or out of (sign -1) the column sums.
    void Count(int32_t r, int32_t sign) const {
        const size_t k = Slot(r);
        Accumulate(sumXX, xx + k, bw, sign);
        Accumulate(sumYY, yy + k, bw, sign);
        Accumulate(sumXY, xy + k, bw, sign);
    }
};

// Calls f(j, sxx, syy, sxy) for every block j of a row with the sums of the
// column sums over blocks j - Radius .. j + Radius (clipped to the row): three
// running sums side by side.
template <int32_t Radius, class F>
inline void SlideTensorWindow(const TensorRing& t, F&& f) {
    const int32_t bw = t.bw;
    int32_t sxx = 0, syy = 0, sxy = 0;
    for (int32_t j = 0; j < Radius && j < bw; ++j) {
        sxx += t.sumXX[j];
        syy += t.sumYY[j];
        sxy += t.sumXY[j];
    }
    for (int32_t j = 0; j < bw; ++j) {
        if (j + Radius < bw) {
            sxx += t.sumXX[j + Radius];
            syy += t.sumYY[j + Radius];
            sxy += t.sumXY[j + Radius];
        }
        if (j - Radius - 1 >= 0) {
            sxx -= t.sumXX[j - Radius - 1];
            syy -= t.sumYY[j - Radius - 1];
            sxy -= t.sumXY[j - Radius - 1];
        }
        f(j, sxx, syy, sxy);
    }
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// RasterLine: the pixels of a straight line, stepped along its longer axis
// with a fixed-point accumulator (hundredths of a pixel) for the other axis.
#include "core/geometry.h"
#include "minutiae/minutiae_steps.h"

namespace quorvane {

bool RasterLine(int32_t w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* positions, int32_t& count,
                int32_t capacity) {
    const int32_t ax = Abs32(x2 - x1), ay = Abs32(y2 - y1);
    if (ax == 0 && ay == 0) return true;
    const bool horizontal = ax > ay;
    // Along the major axis m towards its end; the minor axis n follows.
    int32_t m = horizontal ? x1 : y1, n = horizontal ? y1 : x1;
    const int32_t mEnd = horizontal ? x2 : y2;
    const int32_t length = horizontal ? ax : ay;
    const int32_t slope = (horizontal ? (y2 - y1) : (x2 - x1)) * 100 / length;
    const int32_t mStep = mEnd > m ? 1 : -1;
    int32_t accumulator = 0;
    while (m != mEnd) {
        accumulator += slope;
        if (count >= capacity) return false;
        positions[count++] = horizontal ? n * w + m : m * w + n;
        if (accumulator >= 50) {
            accumulator -= 100;
            ++n;
        }
        if (accumulator <= -50) {
            accumulator += 100;
            --n;
        }
        m += mStep;
    }
    return true;
}

}  // namespace quorvane

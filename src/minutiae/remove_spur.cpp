// SPDX-License-Identifier: Apache-2.0
// RemoveSpur: at a pixel where a branch trace meets a side branch, sweeps a
// few steps both ways; a way that reaches a line end in under 4 steps is a
// spur, and when exactly one way is, its pixels are erased for good.
#include <cstddef>

#include "minutiae/neighbour_block.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"

namespace quorvane {

bool RemoveSpur(ImagePlane skeleton, int32_t row, int32_t column, TracePoints& points) {
    const int32_t w = skeleton.w, h = skeleton.h;
    if (OnImageBorder(w, h, row, column)) return false;
    uint8_t* image = skeleton.pixels;
    const int32_t listed = points.count;
    if (listed > kTracePointCapacity - 2 * kSpurSweepSteps) return false;  // cannot happen within the step limits

    // The direct neighbours are saved once, before the first sweep; both
    // sweeps block and restore them from these values.
    NeighbourBlock block(image, w, row, column);
    int32_t begin[2], end[2];
    bool spur[2];
    for (int s = 0; s < 2; ++s) {
        begin[s] = points.count;
        int32_t r = row, c = column, steps = 0;
        bool lineEnd = false;
        while (steps < kSpurSweepSteps && !OnImageBorder(w, h, r, c)) {
            uint8_t* p = image + static_cast<ptrdiff_t>(r) * w + c;
            const uint32_t code = RidgeCode(p, w);
            const uint32_t crossing = CrossingNumberTable[code];
            if (steps >= 2 && crossing != 1) {
                lineEnd = crossing == 0;
                break;
            }
            const TraceMove move = MarkAndStep(p, code, r, c, points);
            ++steps;
            block.AfterMove(steps, move.rowStep, move.columnStep);
        }
        block.Release();
        end[s] = points.count;
        spur[s] = steps < kSpurSweepSteps && lineEnd;
    }

    for (int32_t i = listed; i < points.count; ++i)
        PutBack(image[static_cast<ptrdiff_t>(points.row[i]) * w + points.column[i]]);
    if (spur[0] == spur[1]) return false;

    const int s = spur[0] ? 0 : 1;
    for (int32_t i = begin[s] + 1; i < end[s]; ++i)
        image[static_cast<ptrdiff_t>(points.row[i]) * w + points.column[i]] = kTraceMark;
    points.count = listed;
    return true;
}

}  // namespace quorvane

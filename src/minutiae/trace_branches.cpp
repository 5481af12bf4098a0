// SPDX-License-Identifier: Apache-2.0
// TraceBranches: follows the three branches of a fork, each from the fork
// pixel, each taking a new way out because the earlier branches stay marked.
// Side branches met on the way are tested for spurs (RemoveSpur).
#include <cstddef>

#include "core/geometry.h"
#include "minutiae/neighbour_block.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"

namespace quorvane {

bool TraceBranches(ImagePlane skeleton, int32_t row, int32_t column, int32_t fewest, int32_t most,
                  uint8_t directions[3], int32_t lengths[3], TracePoints& points) {
    const int32_t w = skeleton.w, h = skeleton.h;
    points.count = 0;
    for (int b = 0; b < 3; ++b) {
        directions[b] = kNoDirection;
        lengths[b] = 0;
        points.branchBegin[b] = points.branchEnd[b] = 0;
    }
    if (OnImageBorder(w, h, row, column)) return false;
    if (most > kMaxTraceSteps) most = kMaxTraceSteps;
    uint8_t* image = skeleton.pixels;

    bool spurTried = false;
    for (int b = 0; b < 3; ++b) {
        points.branchBegin[b] = points.count;
        NeighbourBlock block(image, w, row, column);
        int32_t r = row, c = column, steps = 0;
        bool openEnd = true;  // false at a true line end or a failed spur test
        while (steps < most && !OnImageBorder(w, h, r, c)) {
            uint8_t* p = image + static_cast<ptrdiff_t>(r) * w + c;
            uint32_t code = RidgeCode(p, w);
            uint32_t crossing = CrossingNumberTable[code];
            if (steps >= 2 && crossing == 2) {
                spurTried = true;
                if (!RemoveSpur(skeleton, r, c, points)) {
                    openEnd = false;
                    break;
                }
                code = RidgeCode(p, w);
                crossing = CrossingNumberTable[code];
            } else if (steps >= 3 && crossing != 1) {
                openEnd = crossing != 0;
                break;
            }
            const TraceMove move = MarkAndStep(p, code, r, c, points);
            ++steps;
            block.AfterMove(steps, move.rowStep, move.columnStep);
        }
        block.Release();
        points.branchEnd[b] = points.count;
        lengths[b] = steps + (openEnd ? 64 : 0);
        directions[b] = steps < fewest ? kNoDirection : DirectionBetweenPoints(column, row, c, r);
    }
    return spurTried;
}

}  // namespace quorvane

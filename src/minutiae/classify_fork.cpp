// SPDX-License-Identifier: Apache-2.0
// ClassifyFork: a fork of the skeleton is a bifurcation, unless two of its
// three branches are short spurs that end freely, in which case it is the
// ending of the third branch.
#include <cstddef>

#include "minutiae/minutiae_steps.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"

namespace quorvane {

namespace {

void PutBackRange(uint8_t* image, int32_t w, const TracePoints& points, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i)
        PutBack(image[static_cast<ptrdiff_t>(points.row[i]) * w + points.column[i]]);
}

}  // namespace

uint8_t ClassifyFork(ImagePlane skeleton, TracePoints& points, int32_t row, int32_t column, uint8_t& type) {
    type = kBifurcation;
    const int32_t w = skeleton.w;
    uint8_t* image = skeleton.pixels;
    uint8_t directions[3];
    int32_t lengths[3];
    const bool spurTried = TraceBranches(skeleton, row, column, 4, 10, directions, lengths, points);

    if (!spurTried) {
        int shortCount = 0, longBranch = -1;
        for (int b = 0; b < 3; ++b) {
            if (lengths[b] < 4)
                ++shortCount;
            else
                longBranch = b;
        }
        if (shortCount == 2 && lengths[longBranch] % 64 >= 10) {
            // An ending with two spurs: the spurs stay erased.
            PutBackRange(image, w, points, points.branchBegin[longBranch], points.branchEnd[longBranch]);
            PutBack(image[static_cast<ptrdiff_t>(row) * w + column]);
            type = kRidgeEnding;
            return directions[longBranch];
        }
    }
    PutBackRange(image, w, points, 0, points.count);
    for (int b = 0; b < 3; ++b)
        if (directions[b] == kNoDirection) return kNoDirection;
    return directions[0];
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// TraceRidge: follows the ridge from a line end, one neighbour a step, as long
// as every pixel on the way is a line end once the pixels behind it are marked.
#include <cstddef>

#include "core/geometry.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"

namespace quorvane {

uint8_t TraceRidge(ImagePlane skeleton, TracePoints& points, int32_t row, int32_t column, int32_t fewest,
                   int32_t most) {
    const int32_t w = skeleton.w, h = skeleton.h;
    if (row < 0 || row >= h || column < 0 || column >= w) return kNoDirection;
    if (most > kMaxTraceSteps) most = kMaxTraceSteps;
    uint8_t* image = skeleton.pixels;
    points.count = 0;

    int32_t r = row, c = column, steps = 0;
    while (steps < most) {
        if (OnImageBorder(w, h, r, c)) break;
        uint8_t* p = image + static_cast<ptrdiff_t>(r) * w + c;
        const uint32_t code = RidgeCode(p, w);
        if (CrossingNumberTable[code] != 1) break;
        MarkAndStep(p, code, r, c, points);
        ++steps;
    }
    for (int32_t i = 0; i < points.count; ++i)
        PutBack(image[static_cast<ptrdiff_t>(points.row[i]) * w + points.column[i]]);
    points.count = 0;

    if (steps < fewest) return kNoDirection;
    return DirectionBetweenPoints(column, row, c, r);
}

}  // namespace quorvane

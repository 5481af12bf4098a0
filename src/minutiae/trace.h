// SPDX-License-Identifier: Apache-2.0
// Following ridges on the skeleton: from a line end (TraceRidge) and along the
// three branches of a fork (TraceBranches), with short side spurs erased on
// the way (RemoveSpur). Detection and validation share them.
//
// Every trace marks the pixels it passes 254 and puts them back when it ends
// (the fork traces leave that to their caller, through the point list), so the
// skeleton needs no copy. Traces stop on the image border and never read
// outside the image; they take at most kMaxTraceSteps steps.
#pragma once

#include <cstdint>

#include "image/extraction_planes.h"
#include "minutiae/candidates.h"
#include "minutiae/ridge_code.h"

namespace quorvane {

// Direction from the line end at (row, column) to where a trace of at most
// `most` steps along its ridge gets, or kNoDirection when the trace takes
// fewer than `fewest` steps. Leaves the skeleton as it was.
// points is the traces' scratch (empty again afterwards).
uint8_t TraceRidge(ImagePlane skeleton, TracePoints& points, int32_t row, int32_t column, int32_t fewest,
                   int32_t most);

// Traces the three branches of the fork at (row, column), each of at most
// `most` steps. directions[b] is the direction from the fork to where branch b
// got, or kNoDirection below `fewest` steps; lengths[b] its steps, plus 64
// unless it ended at a true line end or a failed spur test. The marked pixels
// stay marked and are listed in points (count reset first) for the caller to
// put back. True when a spur test was tried on any branch.
bool TraceBranches(ImagePlane skeleton, int32_t row, int32_t column, int32_t fewest, int32_t most,
                  uint8_t directions[3], int32_t lengths[3], TracePoints& points);

// At (row, column), where a branch trace met a side branch: sweeps both ways;
// when exactly one way is a spur (under 4 steps to a line end) erases it for
// good (its pixels beyond this one keep 254), takes the sweeps off points and
// returns true. Otherwise leaves points as it is and returns false.
bool RemoveSpur(ImagePlane skeleton, int32_t row, int32_t column, TracePoints& points);

// One step of a trace from the pixel p at (row, column), whose RidgeCode is
// code: marks p, lists it in points and moves (row, column) on to the first
// ridge neighbour the code names. Returns the move.
struct TraceMove {
    int32_t rowStep;
    int32_t columnStep;
};
inline TraceMove MarkAndStep(uint8_t* p, uint32_t code, int32_t& row, int32_t& column, TracePoints& points) {
    *p = kTraceMark;
    points.row[points.count] = static_cast<int16_t>(row);
    points.column[points.count] = static_cast<int16_t>(column);
    ++points.count;
    const TraceMove move{RidgeStepTable[0][code], RidgeStepTable[1][code]};
    row += move.rowStep;
    column += move.columnStep;
    return move;
}

// On the border (or outside): traces stop there.
inline bool OnImageBorder(int32_t w, int32_t h, int32_t row, int32_t column) {
    return row <= 0 || row >= h - 1 || column <= 0 || column >= w - 1;
}

}  // namespace quorvane

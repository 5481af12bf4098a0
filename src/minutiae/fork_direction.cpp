// SPDX-License-Identifier: Apache-2.0
// ForkDirection: the direction of a bifurcation from 20-step traces of its
// branches. It points between the two branches that are closest together.
#include <cstddef>

#include "core/geometry.h"
#include "minutiae/minutiae_steps.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"

namespace quorvane {

uint8_t ForkDirectionOfBranches(const uint8_t directions[3]) {
    for (int b = 0; b < 3; ++b)
        if (directions[b] == kNoDirection) return kNoDirection;
    // Pairs in the order they are compared; a later one wins only when closer.
    const int first[3] = {1, 0, 2}, second[3] = {2, 1, 0};
    int32_t difference[3];
    for (int k = 0; k < 3; ++k) difference[k] = AngularDifference(directions[first[k]], directions[second[k]]);
    int closest = 0;
    int32_t smallest = difference[0], largest = difference[0];
    for (int k = 1; k < 3; ++k) {
        if (difference[k] < difference[closest]) closest = k;
        if (difference[k] < smallest) smallest = difference[k];
        if (difference[k] > largest) largest = difference[k];
    }
    if (smallest == 0 || largest < 60) return kNoDirection;

    const int32_t p = directions[first[closest]], q = directions[second[closest]];
    const int32_t apart = Abs32(p - q);
    if (apart <= 120) return static_cast<uint8_t>((p + q) / 2);
    int32_t mid = (p > q ? p : q) + (240 - apart) / 2;
    if (mid >= 240) mid -= 240;
    return static_cast<uint8_t>(mid);
}

uint8_t ForkDirection(ImagePlane skeleton, TracePoints& points, int32_t row, int32_t column) {
    uint8_t directions[3];
    int32_t lengths[3];
    TraceBranches(skeleton, row, column, 10, 20, directions, lengths, points);
    // Spurs erased on the way are off the list and stay erased.
    for (int32_t i = 0; i < points.count; ++i)
        PutBack(skeleton.pixels[static_cast<ptrdiff_t>(points.row[i]) * skeleton.w + points.column[i]]);
    points.count = 0;
    return ForkDirectionOfBranches(directions);
}

}  // namespace quorvane

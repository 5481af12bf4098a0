// SPDX-License-Identifier: Apache-2.0
// The three minutiae steps of feature extraction, run on the skeleton and the
// OrientationMap that the ridge steps leave, with the lists of candidates.h:
//   11. DetectMinutiae:   endings and forks of the skeleton -> candidates
//   12. BridgeGaps:       facing endings across a small gap are removed and the
//                         gap is closed with bridge pixels
//   13. ValidateMinutiae: stricter re-tracing, density and pair tests, at most
//                         60 minutiae with their attributes -> minutiae
// Each does nothing (ValidateMinutiae returns 0) for an image without a block
// grid or with block planes of another grid.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "image/extraction_planes.h"
#include "minutiae/candidates.h"

namespace quorvane {

// Step 11. Scans the pixels of every block whose 3 x 3 block neighbourhood is
// foreground (outer ring of blocks excluded), block by block, for endings and
// forks with a direction; keeps the first 200 in candidates. Erases short
// spurs at forks. The traces keep their points in traces.
void DetectMinutiae(ImagePlane skeleton, ConstOrientationMap orientation, CandidateList& candidates,
                    TraceScratch& traces);

// Direction and type of the fork at (row, column): type 2 and the direction of
// branch 0; or type 1 and the direction of the long branch when two branches
// are short free-ending spurs (which stay erased). kNoDirection when a branch
// is too short to give one.
uint8_t ClassifyFork(ImagePlane skeleton, TracePoints& points, int32_t row, int32_t column, uint8_t& type);

// Step 12.
void BridgeGaps(ImagePlane skeleton, CandidateList& candidates);

// Smallest angle, in direction steps, between a gap of r = 1..15 pixels and
// the direction of each of its two endings.
extern const uint8_t GapToleranceTable[15];

// Appends to positions (row * w + column) the pixels of the straight line from
// (x1, y1), included, to (x2, y2), not included: max(|x2 - x1|, |y2 - y1|)
// positions, none for equal points. Never writes beyond capacity entries;
// returns false when the line needed more.
bool RasterLine(int32_t w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* positions, int32_t& count,
                int32_t capacity);

// Step 13. Writes the final list into minutiae and returns its count, 0..60.
int32_t ValidateMinutiae(ImagePlane skeleton, ConstOrientationMap orientation, ConstRidgePeriodMap period,
                         CandidateList& candidates, TraceScratch& traces, MinutiaList& minutiae);

// The stages of ValidateMinutiae after the re-examination of each candidate,
// in the order it runs them. Removal sets a candidate's direction to
// kNoDirection.
void CompactCandidates(CandidateList& list);
void RemoveDenseCandidates(CandidateList& list);  // more than 4 others closer than 20 px
void RemoveClosePairs(CandidateList& list);       // close forks, close opposite pairs
void CopyMinutiae(const CandidateList& list, MinutiaList& minutiae);  // first 60 not removed

// Ridge-period measure * 64 + orientation spread of a minutia at (x, y).
int32_t MinutiaAttributes(ConstOrientationMap orientation, ConstRidgePeriodMap period, int32_t x, int32_t y);

// Direction of the fork at (row, column) from longer traces of its branches:
// between the two branches closest together; kNoDirection when a branch is
// too short, two branches coincide or no two are 60 steps apart.
uint8_t ForkDirection(ImagePlane skeleton, TracePoints& points, int32_t row, int32_t column);

// The rule of ForkDirection on three branch directions.
uint8_t ForkDirectionOfBranches(const uint8_t directions[3]);

// True when directions a and b (0..239) differ by 102..138 steps.
inline bool DirectionsOpposite(int32_t a, int32_t b) {
    int32_t d = a - b;
    if (d < 0) d += 240;
    if (d >= 240) d -= 240;
    const int32_t off = d - 120;
    return off > -19 && off < 19;
}

}  // namespace quorvane

// The ridge-level steps of feature extraction, in the order extraction runs
// them. Each works on the w x h working image at the start of the WorkArea and
// on the block planes behind it (see ExtractionLayout).
#pragma once

#include <cstdint>

#include "image/work_area.h"

namespace quorvane {

// Step 2: block orientations and the foreground mask into the OrientationMap.
void EstimateOrientationField(WorkArea& work, int32_t w, int32_t h);

// Steps 3 and 6: smoothing along the ridge orientation of each block.
void SmoothAlongRidges(WorkArea& work, int32_t w, int32_t h);

// Step 4: binarisation against a ring of eight pixels (3-pixel white frame).
void BinarizeByRing(WorkArea& work, int32_t w, int32_t h);

// Step 5: orientations re-estimated from the binary image; mask unchanged.
void RefineOrientationField(WorkArea& work, int32_t w, int32_t h);

// Step 7: binarisation against the 11 x 11 local mean.
void BinarizeByLocalMean(WorkArea& work, int32_t w, int32_t h);

// Step 8: 3 x 3 majority vote with a white frame.
void MajorityFilter3x3(WorkArea& work, int32_t w, int32_t h);

// Step 9: ridge period of the foreground blocks into the RidgePeriodMap.
void EstimateRidgePeriod(WorkArea& work, int32_t w, int32_t h);

// Step 10: thinning of the binary ridges to a one-pixel skeleton.
void ThinRidges(WorkArea& work, int32_t w, int32_t h);

// True when an image of w x h pixels has a block grid and every ridge step's
// planes and scratch fit in the WorkArea; extraction refuses other sizes.
bool RidgeStepsAcceptSize(int32_t w, int32_t h);

}  // namespace quorvane

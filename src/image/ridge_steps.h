// SPDX-License-Identifier: Apache-2.0
// The ridge-level steps of feature extraction, in the order extraction runs
// them, each on the planes it names (extraction_planes.h): an image or block
// plane with const bytes is read, any other plane written. Every step keeps
// its scratch in the area from scratch.begin on (in extraction: behind both
// block planes).
//
// Sizes: a step does nothing when the image has no block grid (w or h below
// 5), when a block plane's grid is not the image's, or when its own scratch
// would not fit in the WorkArea; RidgeStepsAcceptSize tells in advance
// whether all ten run in the extraction layout of a size.
#pragma once

#include <cstdint>

#include "image/extraction_planes.h"
#include "image/ridge_tables.h"

namespace quorvane {

// Step 2: block orientations and the foreground mask of the grey image.
void EstimateOrientationField(ConstImagePlane grey, OrientationMap orientation, StepScratch scratch);

// Steps 3 and 6: smoothing along the ridge orientation of each block.
void SmoothAlongRidges(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch);

// Step 4: binarisation against a ring of eight pixels (3-pixel white frame).
void BinarizeByRing(ImagePlane grey, StepScratch scratch);

// Step 5: orientations re-estimated from the binary image; mask unchanged.
void RefineOrientationField(ConstImagePlane binary, OrientationMap orientation, StepScratch scratch);

// Step 7: binarisation against the 11 x 11 local mean.
void BinarizeByLocalMean(ImagePlane grey, StepScratch scratch);

// Step 8: 3 x 3 majority vote with a white frame.
void MajorityFilter3x3(ImagePlane binary, StepScratch scratch);

// Step 9: ridge period of the foreground blocks.
void EstimateRidgePeriod(ConstImagePlane binary, ConstOrientationMap orientation, RidgePeriodMap period,
                         StepScratch scratch);

// Step 10: thinning of the binary ridges to a one-pixel skeleton.
void ThinRidges(ImagePlane binary, StepScratch scratch);

// True when an image of w x h pixels has a block grid (w, h >= 5) and every
// ridge step's planes and scratch fit in the WorkArea; extraction refuses
// other sizes.
bool RidgeStepsAcceptSize(int32_t w, int32_t h);

// --- Pieces of the orientation steps ---

// Orientation 0..119 of the ridges whose gradient tensor sums are SXX, SYY,
// SXY (shared by EstimateOrientationField and RefineOrientationField).
int32_t QuantizeOrientation(int32_t sxx, int32_t syy, int32_t sxy);

// Grey-level stretch for the gradients, from the histogram of the central
// region of the working image (the whole image when w or h is 160 or less).
void BuildContrastTable(ConstImagePlane grey, uint8_t table[256]);
void ContrastTableFromHistogram(const uint32_t histogram[256], uint8_t table[256]);

// Coherence threshold (300, 500 or 900) from the whole image's histogram.
int32_t CoherenceThreshold(const uint32_t histogram[256]);

}  // namespace quorvane

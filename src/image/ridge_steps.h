// The ridge-level steps of feature extraction, in the order extraction runs
// them. Each works on the w x h working image at the start of the WorkArea and
// on the block planes behind it (see ExtractionLayout).
//
// Sizes: a step does nothing when the image has no block grid (w or h below
// 5) or its own scratch would not fit in the WorkArea; RidgeStepsAcceptSize
// tells in advance whether all ten run. Every step keeps its scratch from
// ExtractionLayout::scratch on (behind both block planes), except step 1,
// which runs before any plane exists and keeps two rows right behind the image.
#pragma once

#include <cstdint>

#include "image/extraction_layout.h"
#include "image/ridge_tables.h"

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
void BuildContrastTable(WorkArea& work, int32_t w, int32_t h, uint8_t table[256]);
void ContrastTableFromHistogram(const uint32_t histogram[256], uint8_t table[256]);

// Coherence threshold (300, 500 or 900) from the whole image's histogram.
int32_t CoherenceThreshold(const uint32_t histogram[256]);

// Background bit of an OrientationMap byte; bits 0-6 hold the Orientation.
inline constexpr uint8_t kBackgroundBit = 0x80;
inline constexpr uint8_t kOrientationBits = 0x7f;

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// Image preparation before feature extraction: resampling of sensor images to
// the working size, and the three whole-image preprocessing filters. The
// filters rewrite the image and keep a few rows of scratch from
// scratch.begin on (in extraction: right behind the image).
//
// The filters report no failure: each one leaves the image exactly as it is
// when w or h is not positive, when w * h pixels would not fit in the
// WorkArea, or when its rows of scratch would not fit.
#pragma once

#include <cstdint>

#include "image/extraction_layout.h"
#include "image/extraction_planes.h"

namespace quorvane {

inline constexpr int32_t kSensorWidth = 152;
inline constexpr int32_t kSensorHeight = 200;

// Enlarges a 152 x 200 image into a 212 x 279 one (fixed-point bilinear).
void ResampleImage(const uint8_t* source, uint8_t* destination);

// Clipped 3 x 3 box mean (also the first step of extraction).
void MeanFilter3x3(ImagePlane grey, StepScratch scratch);

// Stretch of each pixel against the mean and mean absolute deviation of its
// 9 x 9 neighbourhood. Leaves the image unchanged when
// w * (h + min(h, 9) + 13) > 102400 (320 x 320, for one, is left alone).
void NormalizeLocalContrast(ImagePlane grey, StepScratch scratch);

// Light centre-weighted 3 x 3 smoothing of the interior.
void WeightedSmooth3x3(ImagePlane grey, StepScratch scratch);

}  // namespace quorvane

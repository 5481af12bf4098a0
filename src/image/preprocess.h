// Image preparation before feature extraction: resampling of sensor images to
// the working size, and the three whole-image preprocessing filters. The
// filters rewrite the w x h working image at the start of the WorkArea and
// keep a few rows of scratch right behind it.
//
// The filters report no failure: each one leaves the image exactly as it is
// when w or h is not positive, when w * h pixels do not fit in the WorkArea,
// or when its rows of scratch behind the image would not fit.
#pragma once

#include <cstdint>

#include "image/extraction_layout.h"

namespace quorvane {

inline constexpr int32_t kSensorWidth = 152;
inline constexpr int32_t kSensorHeight = 200;

// Enlarges a 152 x 200 image into a 212 x 279 one (fixed-point bilinear).
void ResampleImage(const uint8_t* source, uint8_t* destination);

// Clipped 3 x 3 box mean (also the first step of extraction).
void MeanFilter3x3(WorkArea& work, int32_t w, int32_t h);

// Stretch of each pixel against the mean and mean absolute deviation of its
// 9 x 9 neighbourhood. Leaves the image unchanged when
// w * (h + min(h, 9) + 13) > 102400 (320 x 320, for one, is left alone).
void NormalizeLocalContrast(WorkArea& work, int32_t w, int32_t h);

// Light centre-weighted 3 x 3 smoothing of the interior.
void WeightedSmooth3x3(WorkArea& work, int32_t w, int32_t h);

}  // namespace quorvane

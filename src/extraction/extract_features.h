// SPDX-License-Identifier: Apache-2.0
// Feature extraction: one preprocessed working image in the WorkArea becomes a
// 370-byte feature record, through thirteen steps over its planes
// (extraction_planes.h) and the minutiae lists behind them (candidates.h):
//    1 MeanFilter3x3             8 MajorityFilter3x3
//    2 EstimateOrientationField  9 EstimateRidgePeriod
//    3 SmoothAlongRidges        10 ThinRidges
//    4 BinarizeByRing           11 DetectMinutiae
//    5 RefineOrientationField   12 BridgeGaps
//    6 SmoothAlongRidges        13 ValidateMinutiae
//    7 BinarizeByLocalMean
// A StepObserver can look at the planes after each step (debugging, drawing,
// comparing two builds step by step); without one nothing is done between
// the steps.
#pragma once

#include <cstdint>

#include "core/feature_result.h"

#include "core/work_area.h"
#include "image/extraction_planes.h"
#include "image/ridge_pipeline.h"

namespace quorvane {

inline constexpr int32_t kExtractionSteps = 13;

// True for the image sizes extraction runs at: those with a block grid whose
// planes, every step's scratch and the minutiae lists fit in the WorkArea.
bool ExtractionAcceptsSize(int32_t w, int32_t h);

// Extracts the features of the w x h preprocessed image at the start of work
// into record (370 bytes). kMissingBuffer for a null record, kSizeNotAccepted
// for a size extraction does not run at, kTooFewMinutiae when fewer than 6
// minutiae survive; on failure record is not written. The final MinutiaList
// stays in the WorkArea (MinutiaeListsOf(planes).minutiae) either way.
FeatureResult ExtractFeatures(WorkArea& work, int32_t w, int32_t h, uint8_t* record, StepObserver* observer = nullptr);

// Steps 11 to 13 and the record, on a skeleton and block planes already in
// place (the second half of ExtractFeatures).
FeatureResult ExtractFromSkeleton(const ExtractionPlanes& planes, uint8_t* record, StepObserver* observer = nullptr);

}  // namespace quorvane

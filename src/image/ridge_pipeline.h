// SPDX-License-Identifier: Apache-2.0
// The ten ridge steps of extraction as a table, in the order they run, each
// entry naming the planes that flow through its step, and a runner that can
// show the planes to an observer after each step (for tests, drawing and
// step-by-step comparison; the observer is optional and nothing is allocated).
#pragma once

#include <cstdint>

#include "core/feature_result.h"
#include "image/extraction_planes.h"
#include "image/preprocess.h"
#include "image/ridge_steps.h"

namespace quorvane {

// Looks at the planes after each step of extraction, numbered from 1; the
// same observer sees the ridge steps and, in ExtractFeatures, the minutiae
// steps after them.
class StepObserver {
public:
    virtual ~StepObserver() = default;
    virtual void AfterStep(int32_t step, const char* name, const ExtractionPlanes& planes) = 0;
};

struct RidgeStep {
    int32_t number;  // 1..10, the step's place in extraction
    const char* name;
    void (*run)(const ExtractionPlanes& p);
};

inline constexpr RidgeStep kRidgeSteps[] = {
    {1, "MeanFilter3x3", [](const ExtractionPlanes& p) { MeanFilter3x3(p.image, p.behindImage); }},
    {2, "EstimateOrientationField",
     [](const ExtractionPlanes& p) { EstimateOrientationField(p.image, p.orientation, p.scratch); }},
    {3, "SmoothAlongRidges", [](const ExtractionPlanes& p) { SmoothAlongRidges(p.image, p.orientation, p.scratch); }},
    {4, "BinarizeByRing", [](const ExtractionPlanes& p) { BinarizeByRing(p.image, p.scratch); }},
    {5, "RefineOrientationField",
     [](const ExtractionPlanes& p) { RefineOrientationField(p.image, p.orientation, p.scratch); }},
    {6, "SmoothAlongRidges", [](const ExtractionPlanes& p) { SmoothAlongRidges(p.image, p.orientation, p.scratch); }},
    {7, "BinarizeByLocalMean", [](const ExtractionPlanes& p) { BinarizeByLocalMean(p.image, p.scratch); }},
    {8, "MajorityFilter3x3", [](const ExtractionPlanes& p) { MajorityFilter3x3(p.image, p.scratch); }},
    {9, "EstimateRidgePeriod",
     [](const ExtractionPlanes& p) { EstimateRidgePeriod(p.image, p.orientation, p.period, p.scratch); }},
    {10, "ThinRidges", [](const ExtractionPlanes& p) { ThinRidges(p.image, p.scratch); }},
};
inline constexpr int32_t kRidgeStepCount = sizeof(kRidgeSteps) / sizeof(kRidgeSteps[0]);

// Runs the ten steps on the preprocessed image of planes; kSizeNotAccepted,
// without touching anything, when RidgeStepsAcceptSize refuses the size.
FeatureResult RunRidgeSteps(const ExtractionPlanes& planes, StepObserver* observer = nullptr);

}  // namespace quorvane

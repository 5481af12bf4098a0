// The ten ridge steps of extraction as a table, in the order they run, and a
// runner that can hand the planes to an observer after each step (for tests,
// drawing and step-by-step comparison; the observer is optional and nothing
// is allocated).
#pragma once

#include <cstdint>

#include "image/extraction_layout.h"
#include "image/preprocess.h"
#include "image/ridge_steps.h"

namespace quorvane {

struct RidgeStep {
    int32_t number;  // 1..10, the step's place in extraction
    const char* name;
    void (*run)(WorkArea& work, int32_t w, int32_t h);
};

inline constexpr RidgeStep kRidgeSteps[] = {
    {1, "MeanFilter3x3", MeanFilter3x3},
    {2, "EstimateOrientationField", EstimateOrientationField},
    {3, "SmoothAlongRidges", SmoothAlongRidges},
    {4, "BinarizeByRing", BinarizeByRing},
    {5, "RefineOrientationField", RefineOrientationField},
    {6, "SmoothAlongRidges", SmoothAlongRidges},
    {7, "BinarizeByLocalMean", BinarizeByLocalMean},
    {8, "MajorityFilter3x3", MajorityFilter3x3},
    {9, "EstimateRidgePeriod", EstimateRidgePeriod},
    {10, "ThinRidges", ThinRidges},
};
inline constexpr int32_t kRidgeStepCount = sizeof(kRidgeSteps) / sizeof(kRidgeSteps[0]);

// The planes of the extraction layout for a w x h image.
struct RidgePlanes {
    BlockGrid grid;
    uint8_t* image;        // w * h pixels
    uint8_t* orientation;  // OrientationMap, bw * bh bytes
    uint8_t* period;       // RidgePeriodMap, bw * bh bytes
};
inline RidgePlanes PlanesOf(WorkArea& work, int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    const ExtractionLayout l = ExtractionLayout::For(g);
    return {g, work.bytes, work.At<uint8_t>(l.orientation), work.At<uint8_t>(l.period)};
}

// Called after each step with the step that has just run.
using RidgeStepObserver = void (*)(void* context, const RidgeStep& step, WorkArea& work, int32_t w, int32_t h);

// Runs the ten steps on the preprocessed image at the start of work. Returns
// 0, or 1 without touching anything when RidgeStepsAcceptSize refuses the size.
int32_t RunRidgeSteps(WorkArea& work, int32_t w, int32_t h, RidgeStepObserver observer = nullptr,
                      void* context = nullptr);

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "image/ridge_pipeline.h"

namespace quorvane {

FeatureResult RunRidgeSteps(const ExtractionPlanes& planes, StepObserver* observer) {
    // The steps return void, so a refused size has to be reported before the first one runs.
    if (!RidgeStepsAcceptSize(planes.image.w, planes.image.h)) return FeatureResult::kSizeNotAccepted;
    for (const RidgeStep& step : kRidgeSteps) {
        step.run(planes);
        // Later steps overwrite the same planes, so this result is visible only now.
        if (observer) observer->AfterStep(step.number, step.name, planes);
    }
    return FeatureResult::kOk;
}

}  // namespace quorvane

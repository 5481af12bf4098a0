#include "image/ridge_pipeline.h"

namespace quorvane {

int32_t RunRidgeSteps(const ExtractionPlanes& planes, StepObserver* observer) {
    if (!RidgeStepsAcceptSize(planes.image.w, planes.image.h)) return 1;
    for (const RidgeStep& step : kRidgeSteps) {
        step.run(planes);
        if (observer) observer->AfterStep(step.number, step.name, planes);
    }
    return 0;
}

}  // namespace quorvane

#include "image/ridge_pipeline.h"

namespace quorvane {

int32_t RunRidgeSteps(WorkArea& work, int32_t w, int32_t h, RidgeStepObserver observer, void* context) {
    if (!RidgeStepsAcceptSize(w, h)) return 1;
    for (const RidgeStep& step : kRidgeSteps) {
        step.run(work, w, h);
        if (observer) observer(context, step, work, w, h);
    }
    return 0;
}

}  // namespace quorvane

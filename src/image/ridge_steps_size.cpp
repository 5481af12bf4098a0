// SPDX-License-Identifier: Apache-2.0
// RidgeStepsAcceptSize: the image sizes the ridge steps run at. Each step
// keeps its scratch behind the image and its two block planes; a size is
// accepted when it has a block grid and the furthest any step reaches stays
// inside the WorkArea.
#include "image/ridge_steps.h"
#include "image/step_scratch.h"

namespace quorvane {

bool RidgeStepsAcceptSize(int32_t w, int32_t h) {
    if (!HasBlockGrid(w, h)) return false;
    const size_t reaches[] = {
        MeanFilterReach(w, h),          OrientationFieldReach(w, h),      RidgeSmoothingReach(w, h),
        BinarizeByRingReach(w, h),      OrientationRefinementReach(w, h), BinarizeByLocalMeanReach(w, h),
        MajorityFilterReach(w, h),      RidgePeriodReach(w, h),           ThinningReach(w, h),
    };
    for (size_t r : reaches)
        if (!Reaches(r)) return false;
    return true;
}

}  // namespace quorvane

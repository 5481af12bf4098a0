// SPDX-License-Identifier: Apache-2.0
// The rows of WeightedSmooth3x3 (weighted_smooth_body.h) compiled for AVX2, 32 pixels
// a vector. The build compiles this file alone for AVX2; the filter enters
// it only where the processor runs AVX2.
#include "image/filter_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include "image/weighted_smooth_body.h"

namespace quorvane {

void WeightedSmoothAvx2(ImagePlane grey, uint8_t* above, uint8_t* here) { WeightedSmoothRows(grey, above, here); }

}  // namespace quorvane
#endif

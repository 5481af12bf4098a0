// SPDX-License-Identifier: Apache-2.0
// The rows of MeanFilter3x3 (mean_filter_body.h) compiled for AVX2, 32 pixels
// a vector. The build compiles this file alone for AVX2; the filter enters
// it only where the processor runs AVX2.
#include "image/filter_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include "image/mean_filter_body.h"

namespace quorvane {

void MeanFilterAvx2(ImagePlane grey, uint8_t* above, uint8_t* here, uint16_t* v) { MeanFilterRows(grey, above, here, v); }

}  // namespace quorvane
#endif

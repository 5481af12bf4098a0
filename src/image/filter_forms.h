// SPDX-License-Identifier: Apache-2.0
// The AVX2 forms of the 3 x 3 preprocessing filters: their plain rows
// compiled for AVX2 (mean_filter_avx2.cpp, weighted_smooth_avx2.cpp).
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"
#include "image/extraction_planes.h"

namespace quorvane {

#if QUORVANE_HAVE_AVX2_PATH
void MeanFilterAvx2(ImagePlane grey, uint8_t* above, uint8_t* here, uint16_t* v);
void WeightedSmoothAvx2(ImagePlane grey, uint8_t* above, uint8_t* here);
#endif

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The vector form of QuantizeOrientations (quantize_orientation_avx2.cpp).
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane {

#if QUORVANE_HAVE_AVX2_PATH
void QuantizeOrientationsAvx2(const int32_t* sxx, const int32_t* syy, const int32_t* sxy, int32_t n, uint8_t* out);
#endif

}  // namespace quorvane

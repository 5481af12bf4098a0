// SPDX-License-Identifier: Apache-2.0
// The vector forms of MoveColumnSums and WindowSums (tensor_window_avx2.cpp).
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane {

#if QUORVANE_HAVE_AVX2_PATH
void MoveColumnSumsAvx2(int32_t* const* sums, const int16_t* const* enter, const int16_t* const* leave,
                        int32_t channels, int32_t n);
void WindowSumsAvx2(const int32_t* const* sums, int32_t channels, int32_t radius, int32_t j0, int32_t n,
                    int32_t* const* out);
#endif

}  // namespace quorvane

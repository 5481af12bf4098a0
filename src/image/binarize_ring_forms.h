// SPDX-License-Identifier: Apache-2.0
// The forms of one row of BinarizeByRing: out[x - 3] for x = 3 .. w - 4 from
// the rows up, mid and down three apart (binarize_ring.cpp, _sse2.cpp, _avx2.cpp).
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane {

void RingRowPlain(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t* out);
#if QUORVANE_HAVE_SSE2_PATH
// 16 at a time; the plain row for w < 22.
void RingRowSse2(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t* out);
#endif
#if QUORVANE_HAVE_AVX2_PATH
// 32 at a time; the SSE2 row for w < 38.
void RingRowAvx2(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t* out);
#endif

}  // namespace quorvane

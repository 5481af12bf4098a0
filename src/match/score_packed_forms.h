// SPDX-License-Identifier: Apache-2.0
// The SIMD forms of ScorePacked, each in a translation unit of its own;
// ScorePacked picks one. Call them only where SimdPathRuns says they run.
#pragma once

#include <cstdint>

#include "match/score_packed.h"

namespace quorvane {

#if QUORVANE_HAVE_SSE2_PATH
int32_t ScorePackedSse2(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, int32_t floor);
#endif
#if QUORVANE_HAVE_AVX2_PATH
int32_t ScorePackedAvx2(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, int32_t floor);
#endif

}  // namespace quorvane

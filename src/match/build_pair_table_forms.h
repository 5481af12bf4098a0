// SPDX-License-Identifier: Apache-2.0
// The SIMD forms of the pair generation behind BuildPairTable, each in a
// translation unit of its own; BuildPairTable picks one.
#pragma once

#include <cstdint>

#include "core/simd_dispatch.h"
#include "match/matcher_tables.h"

namespace quorvane {

#if QUORVANE_HAVE_SSE2_PATH
int32_t GeneratePairsSse2(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out);
#endif
#if QUORVANE_HAVE_AVX2_PATH
int32_t GeneratePairsAvx2(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out);
#endif

}  // namespace quorvane

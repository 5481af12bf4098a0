// SPDX-License-Identifier: Apache-2.0
// The SIMD forms of CorrelatePairs, each in a translation unit of its own;
// CorrelatePairs picks one.
#pragma once

#include "core/simd_dispatch.h"
#include "match/matcher_tables.h"

namespace quorvane {

#if QUORVANE_HAVE_SSE2_PATH
void CorrelatePairsSse2(MatcherTables& t);
#endif
#if QUORVANE_HAVE_AVX2_PATH
void CorrelatePairsAvx2(MatcherTables& t);
#endif

}  // namespace quorvane

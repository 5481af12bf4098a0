// SPDX-License-Identifier: Apache-2.0
#include "match/score_packed.h"

#include "match/score_packed_body.h"
#include "match/score_packed_forms.h"

namespace quorvane {

// Switches on the answer of RunnableSimdPath, not on path itself, so an unavailable request is
// lowered before a form is chosen. Cases exist only in builds that have them; the plain kernels
// take the rest.
int32_t ScorePacked(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, SimdPath path,
                    int32_t floor) {
    switch (RunnableSimdPath(path)) {
#if QUORVANE_HAVE_AVX2_PATH
        case SimdPath::kAvx2: return ScorePackedAvx2(probe, packed, scratch, floor);
#endif
#if QUORVANE_HAVE_SSE2_PATH
        case SimdPath::kSse2: return ScorePackedSse2(probe, packed, scratch, floor);
#endif
        default: return ScoreBody<PlainKernels>(probe, packed, scratch, floor);
    }
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/consensus.h"

namespace quorvane {

// A list already at the minimum stays as it is; a shorter one takes untaken minutiae of p, in list
// order, up to kTopUpTarget.
void TopUpConsensus(const MinutiaList& p, uint8_t (&takenP)[kMaxMinutiae], MinutiaList& out) {
    if (out.count >= kMinConsensusMinutiae) return;
    for (int32_t i = 0; i < ListCount(p) && out.count < kTopUpTarget; ++i) {
        if (takenP[i]) continue;
        out.minutiae[out.count++] = p.minutiae[i];
        takenP[i] = 1;
    }
}

}  // namespace quorvane

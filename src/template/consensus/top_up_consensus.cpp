#include "template/consensus/consensus.h"

namespace quorvane {

void TopUpConsensus(WorkArea& area, const ConsensusRoles& roles) {
    ConsensusWork& w = ConsolidationWorkOf(area).consensus;
    MinutiaList& out = w.output;
    if (out.count >= kMinConsensusMinutiae) return;
    const MinutiaList& p = w.lists[roles.pivot];
    uint8_t* takenP = w.taken[roles.pivot];
    for (int32_t i = 0; i < ListCount(p) && out.count < kTopUpTarget; ++i) {
        if (takenP[i]) continue;
        out.minutiae[out.count++] = p.minutiae[i];
        takenP[i] = 1;
    }
}

}  // namespace quorvane

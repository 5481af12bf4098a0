#include <cstring>

#include "template/consensus/consensus.h"

namespace quorvane {

int CombineImpressions(WorkArea& area, const ConsensusRoles& roles) {
    ConsensusWork& w = ConsolidationWorkOf(area).consensus;
    std::memset(w.taken, 0, sizeof w.taken);
    w.output = MinutiaList{};
    MergeMatchedMinutiae(area, roles);
    AddSingleImpressionMinutiae(area, roles);
    TopUpConsensus(area, roles);
    return w.output.count >= kMinConsensusMinutiae ? 0 : 1;
}

}  // namespace quorvane

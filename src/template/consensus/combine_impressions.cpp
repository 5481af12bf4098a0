// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "template/consensus/consensus.h"

namespace quorvane {

// Builds the consensus list in three passes that share the taken flags and the output. Their order
// matters: merging marks what it used, the single-impression pass builds its hull from the merged
// minutiae, and the top-up draws on what the pivot has left.
FeatureResult CombineImpressions(ConsensusWork& w, const ConsensusRoles& roles) {
    std::memset(w.taken, 0, sizeof w.taken);
    w.output = MinutiaList{};
    MergeMatchedMinutiae(w.lists, w.slots, roles, w.taken, w.output);
    AddSingleImpressionMinutiae(w.lists, roles, w.taken, w.output, w.hull);
    TopUpConsensus(w.lists[roles.pivot], w.taken[roles.pivot], w.output);
    return w.output.count >= kMinConsensusMinutiae ? FeatureResult::kOk : FeatureResult::kTooFewMinutiae;
}

}  // namespace quorvane

#include "match/matcher.h"
#include "template/consensus.h"

namespace quorvane {

void MoveIntoPivotFrame(WorkArea& area, int32_t pivot, int32_t other) {
    MatcherTables& t = MatcherTablesOf(area);
    ConsensusWork& w = ConsolidationWorkOf(area).consensus;
    t.reference = w.lists[pivot];
    if (!PrepareReference(area)) return;
    t.probe = w.lists[other];
    // The comparison itself is not needed again; the matcher's own result
    // takes it.
    t.result = MatchResult{};
    MatchProbe(area, t.result, true);
    w.lists[other] = t.probe;
}

}  // namespace quorvane

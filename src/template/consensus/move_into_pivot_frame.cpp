#include <initializer_list>

#include "match/matcher.h"
#include "template/consensus/consensus.h"

namespace quorvane {

void MoveIntoPivotFrame(WorkArea& area, const ConsensusRoles& roles) {
    MatcherTables& t = MatcherTablesOf(area);
    ConsensusWork& w = ConsolidationWorkOf(area).consensus;
    t.reference = w.lists[roles.pivot];
    // One preparation serves both: matching leaves the reference as it was.
    if (!PrepareReference(area)) return;
    for (const int32_t other : {roles.h, roles.j}) {
        t.probe = w.lists[other];
        // The comparison itself is not needed again; the matcher's own result takes it.
        t.result = MatchResult{};
        MatchProbe(area, t.result, true);
        w.lists[other] = t.probe;
    }
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include <initializer_list>

#include "match/matcher.h"
#include "template/consensus/consensus.h"

namespace quorvane {

void MoveIntoPivotFrame(MatcherTables& t, ImpressionLists& lists, const ConsensusRoles& roles) {
    t.reference = lists[roles.pivot];
    // One preparation serves both: matching leaves the reference as it was.
    if (!PrepareReference(t)) return;
    for (const int32_t other : {roles.h, roles.j}) {
        t.probe = lists[other];
        // The comparison itself is not needed again; the matcher's own result takes it.
        t.result = MatchResult{};
        MatchProbe(t, t.result, true);
        lists[other] = t.probe;
    }
}

}  // namespace quorvane

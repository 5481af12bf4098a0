#include "match/matcher.h"
#include "template/consensus.h"

namespace quorvane {

namespace {

// Every impression as reference against each other one as probe, with the
// pair lists; a slot whose reference cannot be prepared stays empty.
void CompareAllImpressions(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    ConsensusWork& w = ConsolidationWorkOf(area).consensus;
    for (int32_t i = 0; i < kImpressions; ++i)
        for (int32_t k = 0; k < kImpressions; ++k) {
            if (k == i) continue;
            MatchSlot& slot = w.slots[SlotIndex(i, k)];
            slot.result = MatchResult{};
            slot.reference = i;
            slot.probe = k;
            t.reference = w.lists[i];
            if (!PrepareReference(area)) continue;
            t.probe = w.lists[k];
            MatchProbe(area, slot.result, true);
        }
}

}  // namespace

int ConsensusMinutiae(WorkArea& area) {
    ConsensusWork& w = ConsolidationWorkOf(area).consensus;
    CompareAllImpressions(area);

    // Each pair of impressions j < k: x has k as reference, y has j.
    ReconcilePairings(area, w.slots[SlotIndex(1, 0)].result, w.slots[SlotIndex(0, 1)].result);
    ReconcilePairings(area, w.slots[SlotIndex(2, 0)].result, w.slots[SlotIndex(0, 2)].result);
    ReconcilePairings(area, w.slots[SlotIndex(2, 1)].result, w.slots[SlotIndex(1, 2)].result);

    ConsensusRoles roles{};
    if (!ChoosePivot(w.slots, roles)) return 1;

    MoveIntoPivotFrame(area, roles.pivot, roles.h);
    MoveIntoPivotFrame(area, roles.pivot, roles.j);

    return CombineImpressions(area, roles);
}

}  // namespace quorvane

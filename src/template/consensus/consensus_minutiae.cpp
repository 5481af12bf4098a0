#include "match/matcher.h"
#include "template/consensus/consensus.h"

namespace quorvane {

namespace {

// Every impression as reference against each other one as probe, with the
// pair lists; the slots of a reference that cannot be prepared stay empty.
// Matching leaves the prepared reference as it was, so one preparation
// serves both probes.
void CompareAllImpressions(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    ConsensusWork& w = ConsolidationWorkOf(area).consensus;
    for (int32_t i = 0; i < kImpressions; ++i) {
        t.reference = w.lists[i];
        const bool prepared = PrepareReference(area) != 0;
        for (int32_t k = 0; k < kImpressions; ++k) {
            if (k == i) continue;
            MatchSlot& slot = w.slots[SlotIndex(i, k)];
            slot.result = MatchResult{};
            slot.reference = i;
            slot.probe = k;
            if (!prepared) continue;
            t.probe = w.lists[k];
            MatchProbe(area, slot.result, true);
        }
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

    MoveIntoPivotFrame(area, roles);

    return CombineImpressions(area, roles);
}

}  // namespace quorvane

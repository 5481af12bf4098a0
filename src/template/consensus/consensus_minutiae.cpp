// SPDX-License-Identifier: Apache-2.0
#include "match/matcher.h"
#include "template/consensus/consensus.h"

namespace quorvane {

// The slots of a reference that cannot be prepared stay empty. Matching
// leaves the prepared reference as it was, so one preparation serves both
// probes.
void CompareAllImpressions(MatcherTables& t, const ImpressionLists& lists, MatchSlots& slots) {
    for (int32_t i = 0; i < kImpressions; ++i) {
        t.reference = lists[i];
        const bool prepared = PrepareReference(t);
        for (int32_t k = 0; k < kImpressions; ++k) {
            if (k == i) continue;
            MatchSlot& slot = slots[SlotIndex(i, k)];
            slot.result = MatchResult{};
            slot.reference = i;
            slot.probe = k;
            if (!prepared) continue;
            t.probe = lists[k];
            MatchProbe(t, slot.result, true);
        }
    }
}

FeatureResult ConsensusMinutiae(MatcherTables& matcher, ConsensusWork& w) {
    CompareAllImpressions(matcher, w.lists, w.slots);

    // Each pair of impressions j < k: x has k as reference, y has j.
    ReconcilePairings(w.pairing, w.slots[SlotIndex(1, 0)].result, w.slots[SlotIndex(0, 1)].result);
    ReconcilePairings(w.pairing, w.slots[SlotIndex(2, 0)].result, w.slots[SlotIndex(0, 2)].result);
    ReconcilePairings(w.pairing, w.slots[SlotIndex(2, 1)].result, w.slots[SlotIndex(1, 2)].result);

    ConsensusRoles roles{};
    if (!ChoosePivot(w.slots, roles)) return FeatureResult::kNoPivot;

    MoveIntoPivotFrame(matcher, w.lists, roles);

    return CombineImpressions(w, roles);
}

}  // namespace quorvane

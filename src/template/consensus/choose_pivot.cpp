// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/consensus.h"

namespace quorvane {

// Chooses the reference impression by its two scores and gives the others their roles. Entries 2 *
// i and 2 * i + 1 of slots must be the comparisons with impression i as reference; roles is
// untouched on false.
bool ChoosePivot(const MatchSlot* slots, ConsensusRoles& roles) {
    int32_t pivot = -1, best = 0;
    for (int32_t i = 0; i < kImpressions; ++i) {
        const int32_t first = slots[2 * i].result.score, second = slots[2 * i + 1].result.score;
        // One weak score rules an impression out: 900 and 150 lose to 210 and 220.
        if (first < kEligibleScore || second < kEligibleScore) continue;
        // Strictly larger only: on equal sums the lower-numbered impression stays.
        if (pivot < 0 || first + second > best) {
            pivot = i;
            best = first + second;
        }
    }
    if (pivot < 0) return false;
    roles.pivot = pivot;
    // The other two in ascending order: pivot 1 gives h 0 and j 2.
    roles.h = pivot == 0 ? 1 : 0;
    roles.j = pivot == 2 ? 1 : 2;
    return true;
}

}  // namespace quorvane

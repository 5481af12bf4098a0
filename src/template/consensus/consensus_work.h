// SPDX-License-Identifier: Apache-2.0
// The working data of the consensus of three impressions: the decoded lists,
// the six comparisons with their pair lists, the roles and the hull of the
// output.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "match/matcher_tables.h"
#include "template/consensus/convex_hull.h"

namespace quorvane {

inline constexpr int32_t kImpressions = 3;
inline constexpr int32_t kMatchSlots = 6;  // every impression against each other one, both ways

// One comparison of the consensus: impression `reference` prepared as the
// reference, impression `probe` matched against it, with the pair list.
struct MatchSlot {
    MatchResult result;
    int32_t reference;
    int32_t probe;
};

// Slot of the comparison with impression i as reference and k as probe:
// 0 to 1, 0 to 2, 1 to 0, 1 to 2, 2 to 0, 2 to 1; those of i are 2i and 2i + 1.
constexpr int32_t SlotIndex(int32_t reference, int32_t probe) {
    return 2 * reference + (probe < reference ? probe : probe - 1);
}

// Working arrays of ReconcilePairings, by minutia position (-1 = none).
struct PairingWork {
    int16_t partnerOfK[kMaxMinutiae];
    int16_t partnerOfJ[kMaxMinutiae];
    uint8_t dropJ[kMaxMinutiae];
};

// The impressions of a consensus in their roles: the pivot and the other two,
// H the lower-numbered and J the higher-numbered.
struct ConsensusRoles {
    int32_t pivot;
    int32_t h;
    int32_t j;
};

// The three decoded impressions, by capture order.
using ImpressionLists = MinutiaList[kImpressions];
// The six comparisons, by SlotIndex.
using MatchSlots = MatchSlot[kMatchSlots];
// Which minutiae of each impression the output has taken.
using TakenFlags = uint8_t[kImpressions][kMaxMinutiae];

// The hull of the output list as it grows.
struct OutputHull {
    HullPointSet points;  // positions of the output list, then their hull
    int32_t builtAt;      // output count when the hull was last built
};

struct ConsensusWork {
    ImpressionLists lists;  // L0, L1, L2; H and J later moved onto the pivot
    MinutiaList output;     // the consensus list
    MatchSlots slots;
    TakenFlags taken;
    OutputHull hull;
    PairingWork pairing;
};

}  // namespace quorvane

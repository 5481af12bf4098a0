// SPDX-License-Identifier: Apache-2.0
#include "match/pair_tables.h"

namespace quorvane {

// Builds the reference tables in dependency order, clearing referenceReady first so that a failed
// call cannot leave an earlier reference marked ready.
bool PrepareReference(MatcherTables& t) {
    t.referenceReady = 0;
    if (!BoundingBoxCentre(t.reference, t.referenceCentreX, t.referenceCentreY)) return false;
    const int32_t entries = BuildPairTable(t.scratch, t.reference, t.referencePairs, true);
    t.referencePairCount = entries;
    if (entries == 0) return false;
    IndexReferencePairs(t);
    return true;
}

}  // namespace quorvane

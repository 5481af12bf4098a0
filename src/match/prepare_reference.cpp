#include "match/pair_tables.h"

namespace quorvane {

int PrepareReference(MatcherTables& t) {
    t.referenceReady = 0;
    if (!BoundingBoxCentre(t.reference, t.referenceCentreX, t.referenceCentreY)) return 0;
    const int32_t entries = BuildPairTable(t.scratch, t.reference, t.referencePairs, true);
    t.referencePairCount = entries;
    if (entries == 0) return 0;
    IndexReferencePairs(t);
    return 1;
}

}  // namespace quorvane

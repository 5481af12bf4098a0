// SPDX-License-Identifier: Apache-2.0
#include "match/matcher.h"

namespace quorvane {

// Runs a whole comparison from two records, ending with 0 at the first step that fails, as each
// needs the one before.
int32_t MatchWithPairs(MatcherTables& t, const uint8_t* reference, const uint8_t* probe, uint8_t* referenceQualities,
                       uint8_t* probeQualities) {
    ClearMatcher(t);
    if (!Succeeded(DecodeRecord(reference, t.reference, referenceQualities))) return 0;
    if (!Succeeded(DecodeRecord(probe, t.probe, probeQualities))) return 0;
    if (!PrepareReference(t)) return 0;
    // Asks for the pair list, which MatchRecords does without.
    return MatchProbe(t, t.result, true);
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include <cstddef>
#include <cstring>

#include "match/matcher.h"

namespace quorvane {

// Empties the matcher's tables, by wiping bytes or by zeroing counts; either way the reference no
// longer counts as prepared, so correlation sees no entries until it is indexed again.
void ClearMatcher(MatcherTables& t) {
    // Reaches only the members declared up to matchCount; one placed after it needs its own reset.
    std::memset(&t, 0, offsetof(MatcherTables, matchCount) + sizeof t.matchCount);
    t.result = MatchResult{};
    t.referenceReady = 0;
}

void ResetMatcher(MatcherTables& t) {
    t.reference.count = 0;
    t.referencePairCount = 0;
    t.referenceCentreX = t.referenceCentreY = 0;
    t.probe.count = 0;
    t.probePairCount = 0;
    t.probeCentreX = t.probeCentreY = 0;
    t.matchCount = 0;
    t.result = MatchResult{};
    t.referenceReady = 0;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "match/matcher.h"
#include "template/consensus/consensus.h"

namespace quorvane {

FeatureResult BuildConsensusRecord(MatcherTables& matcher, ConsensusWork& w, uint8_t* a, const uint8_t* b, const uint8_t* c) {
    ClearMatcher(matcher);
    std::memset(&w, 0, sizeof w);
    const uint8_t* records[kImpressions] = {a, b, c};
    for (int32_t i = 0; i < kImpressions; ++i)
        if (const FeatureResult decoded = DecodeRecord(records[i], w.lists[i], nullptr); !Succeeded(decoded))
            return decoded;
    if (const FeatureResult consensus = ConsensusMinutiae(matcher, w); !Succeeded(consensus)) return consensus;
    // No quality values: every nibble of a consensus record is 8. The encoder
    // writes nothing when it fails (a spread of 1024 or more).
    return EncodeRecord(w.output, nullptr, a);
}

}  // namespace quorvane

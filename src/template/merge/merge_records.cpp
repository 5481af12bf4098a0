// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "match/matcher.h"
#include "template/merge/merge.h"

namespace quorvane {

int32_t MergeRecords(MatcherTables& t, MergeWork& w, const uint8_t* source, uint8_t* target) {
    std::memset(w.targetQuality, 0, sizeof w.targetQuality);
    std::memset(w.sourceQuality, 0, sizeof w.sourceQuality);
    // The source is the reference, the target the probe.
    const int32_t score = MatchWithPairs(t, source, target, w.sourceQuality, w.targetQuality);
    if (score < kMergeScore) return score;

    // Matching moved the probe list; the merge takes the target as decoded
    // (it decoded just now).
    static_cast<void>(DecodeRecord(target, w.target, nullptr));
    w.source = t.reference;
    MergeMinutiae(w, w.target, w.targetQuality, w.source, w.sourceQuality, t.probeCentreX, t.probeCentreY, t.result);
    // The encoder writes nothing on the failures it can meet here (a count
    // outside 6..60, a spread of 1024 or more): target then stays as it was.
    static_cast<void>(EncodeRecord(w.target, w.targetQuality, target));
    return score;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "api/score_memo.h"

#include <cstring>

#include "match/matcher.h"

namespace quorvane {

int32_t ScoreMemo::Score(WorkArea& work, const uint8_t* reference, const uint8_t* probe) {
    const bool sameProbe = probeSeen_ && std::memcmp(probe, probe_, kRecordSize) == 0;
    if (!sameProbe) {
        std::memcpy(probe_, probe, kRecordSize);
        probeSeen_ = true;
        probePrepared_ = false;
    }
    int32_t score = 0;
    if (referenceKept_ && std::memcmp(reference, reference_, kRecordSize) == 0) {
        // Only the probe is decoded, against the reference in place.
        MatchRecords(work, nullptr, probe, &score);
        return score;
    }
    if (sameProbe && !probePrepared_) {
        prepared_.Prepare(MatcherTablesOf(work).scratch, probe);
        probePrepared_ = true;
    }
    // Either path prepares the reference afresh; whether it is in place
    // afterwards is what the tables say.
    ResetMatcher(MatcherTablesOf(work));
    if (probePrepared_)
        score = prepared_.Score(MatcherTablesOf(work), reference);
    else
        MatchRecords(work, reference, probe, &score);
    referenceKept_ = MatcherTablesOf(work).referenceReady == kReferenceReady;
    if (referenceKept_) std::memcpy(reference_, reference, kRecordSize);
    return score;
}

}  // namespace quorvane

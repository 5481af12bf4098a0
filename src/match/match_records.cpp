// SPDX-License-Identifier: Apache-2.0
#include "match/matcher.h"

namespace quorvane {

// Scores one probe record against a reference decoded in the same call or one still prepared in
// the area. Only the first case resets the tables, as the second depends on what they hold.
void MatchRecords(WorkArea& area, const uint8_t* reference, const uint8_t* probe, int32_t* score) {
    MatcherTables& t = MatcherTablesOf(area);
    int32_t s = 0;
    if (reference) {
        ResetMatcher(t);
        const bool referenceDecoded = Succeeded(DecodeRecord(reference, t.reference, nullptr));
        const bool probeDecoded = probe && Succeeded(DecodeRecord(probe, t.probe, nullptr));
        // A probe that fails to decode leaves the reference unprepared too.
        if (referenceDecoded && probeDecoded && PrepareReference(t)) s = MatchProbe(t, t.result, false);
    } else if (probe && Succeeded(DecodeRecord(probe, t.probe, nullptr))) {
        // Against the reference prepared before; one that is not prepared scores 0.
        s = MatchProbe(t, t.result, false);
    }
    if (score) *score = s < kMaxScore ? s : kMaxScore;
}

}  // namespace quorvane

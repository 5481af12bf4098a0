#include "match/matcher.h"

namespace quorvane {

int MatchRecords(WorkArea& area, const uint8_t* reference, const uint8_t* probe, int32_t* score) {
    MatcherTables& t = MatcherTablesOf(area);
    int32_t s = 0;
    if (reference) {
        ResetMatcher(t);
        const int referenceFailed = DecodeRecord(reference, t.reference, nullptr);
        const int probeFailed = probe ? DecodeRecord(probe, t.probe, nullptr) : 1;
        if (!referenceFailed && !probeFailed && PrepareReference(t)) s = MatchProbe(t, t.result, false);
    } else if (probe && DecodeRecord(probe, t.probe, nullptr) == 0) {
        // Against the reference prepared before; one that is not prepared scores 0.
        s = MatchProbe(t, t.result, false);
    }
    if (score) *score = s < kMaxScore ? s : kMaxScore;
    return 0;
}

}  // namespace quorvane

#include <cstring>

#include "match/matcher.h"
#include "template/merge/merge.h"

namespace quorvane {

int32_t MergeRecords(MatcherTables& t, MergeWork& w, const uint8_t* source, uint8_t* target) {
    ClearMatcher(t);
    std::memset(w.targetQuality, 0, sizeof w.targetQuality);
    std::memset(w.sourceQuality, 0, sizeof w.sourceQuality);
    // The source is the reference, the target the probe.
    if (!Succeeded(DecodeRecord(source, t.reference, w.sourceQuality))) return 0;
    if (!Succeeded(DecodeRecord(target, t.probe, w.targetQuality))) return 0;
    w.target = t.probe;  // matching moves the probe list; the merge needs it as decoded

    if (!PrepareReference(t)) return 0;
    const int32_t score = MatchProbe(t, t.result, true);
    if (score < kMergeScore) return score;

    w.source = t.reference;
    MergeMinutiae(w, w.target, w.targetQuality, w.source, w.sourceQuality, t.probeCentreX, t.probeCentreY, t.result);
    // The encoder writes nothing on the failures it can meet here (a count
    // outside 6..60, a spread of 1024 or more): target then stays as it was.
    static_cast<void>(EncodeRecord(w.target, w.targetQuality, target));
    return score;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "match/prepared_probe.h"

#include <cstring>

#include "match/matcher.h"
#include "match/pair_tables.h"

namespace quorvane {

// Keeps one probe's list, pairs and centre as members and copies them into the caller's tables for
// every reference. Prepare drops ready_ before anything can fail, so after a failed call Score
// returns 0 even if an earlier probe was good.
bool PreparedProbe::Prepare(MatcherScratch& scratch, const uint8_t* probe) {
    ready_ = false;
    pairCount_ = 0;
    if (!probe || !Succeeded(DecodeRecord(probe, probe_, nullptr))) return false;
    if (!BoundingBoxCentre(probe_, centreX_, centreY_)) return false;
    pairCount_ = BuildPairTable(scratch, probe_, pairs_, false);
    ready_ = pairCount_ > 0;
    return ready_;
}

int32_t PreparedProbe::Score(MatcherTables& t, const uint8_t* reference) const {
    if (!ready_ || !reference) return 0;
    ResetMatcher(t);
    if (!Succeeded(DecodeRecord(reference, t.reference, nullptr))) return 0;
    // The probe list is aligned in place by the match, so each comparison
    // starts from a fresh copy.
    std::memcpy(&t.probe, &probe_, sizeof probe_);
    if (!PrepareReference(t)) return 0;
    // The pairs need a fresh copy too, because RotateProbe turns their segments in place; only the
    // used entries are copied.
    std::memcpy(t.probePairs, pairs_, sizeof(PairEntry) * static_cast<size_t>(pairCount_));
    t.probePairCount = pairCount_;
    t.probeCentreX = centreX_;
    t.probeCentreY = centreY_;
    const int32_t s = MatchPairTables(t, t.result, false);
    return s < kMaxScore ? s : kMaxScore;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "match/alignment.h"
#include "match/matcher.h"

namespace quorvane {

// Aligns the probe onto the prepared reference and scores it. MatchProbe derives the probe's
// centre and pair table, then MatchPairTables works through steps that each build on the tables
// left by the one before: correlation fills the rotation histogram, its peak turns the probe, and
// the translation votes give the shift applied before verification.
int32_t MatchProbe(MatcherTables& t, MatchResult& result, bool withPairs) {
    if (!BoundingBoxCentre(t.probe, t.probeCentreX, t.probeCentreY)) return 0;
    t.probePairCount = BuildPairTable(t.scratch, t.probe, t.probePairs, false);
    // Like the return above, this leaves result as the caller passed it.
    if (t.probePairCount == 0) return 0;
    return MatchPairTables(t, result, withPairs);
}

int32_t MatchPairTables(MatcherTables& t, MatchResult& result, bool withPairs) {
    CorrelatePairs(t);
    const int32_t rotation = FindRotation(t.scratch);
    result.rotation = static_cast<int16_t>(rotation);
    RotateProbe(t, rotation);

    int32_t xLow, xHigh, yLow, yHigh;
    VoteTranslation(t, xLow, xHigh, yLow, yHigh);
    const int32_t dx = FindTranslationPeak(t.scratch.translationX, xLow, xHigh);
    const int32_t dy = FindTranslationPeak(t.scratch.translationY, yLow, yHigh);
    result.dx = static_cast<int16_t>(dx);
    result.dy = static_cast<int16_t>(dy);
    const int32_t n = ListCount(t.probe);
    // Added modulo 2^32: a list placed by a caller may sit at the ends of the range.
    for (int32_t i = 0; i < n; ++i) {
        // Moves the list in place, so the probe must be decoded or placed again before another
        // match.
        Minutia& m = t.probe.minutiae[i];
        m.x = static_cast<int32_t>(static_cast<uint32_t>(m.x) + static_cast<uint32_t>(dx));
        m.y = static_cast<int32_t>(static_cast<uint32_t>(m.y) + static_cast<uint32_t>(dy));
    }

    const int32_t score = VerifyAndScore(t, result, withPairs);
    result.score = static_cast<int16_t>(score);
    return score;
}

}  // namespace quorvane

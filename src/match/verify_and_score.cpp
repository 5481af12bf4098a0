// SPDX-License-Identifier: Apache-2.0
#include "core/geometry.h"
#include "match/matcher.h"

namespace quorvane {

namespace {

// The aligned probe minutia lies within 16 pixels on each axis and 19 in
// distance of the reference minutia.
bool Near(const Minutia& r, const Minutia& p) {
    const int64_t ex = int64_t{r.x} - p.x, ey = int64_t{r.y} - p.y;
    // The box rejects offsets that the distance test alone would pass: (18, 0) gives 324, within
    // 361, but fails here.
    if (ex < -16 || ex > 16 || ey < -16 || ey > 16) return false;
    return ex * ex + ey * ey <= 361;
}

// Appends the index pair unless it is listed already; false once the list is full.
bool AddIndexPair(MatchResult& result, int32_t reference, int32_t probe) {
    for (int32_t q = 0; q < result.pairCount; ++q)
        if (result.referenceIndex[q] == reference && result.probeIndex[q] == probe) return true;
    result.referenceIndex[result.pairCount] = static_cast<int16_t>(reference);
    result.probeIndex[result.pairCount] = static_cast<int16_t>(probe);
    // False still means this pair was stored, in the last free slot; the caller must then stop, as
    // another call would write past the arrays.
    return ++result.pairCount < kMaxResultPairs;
}

}  // namespace

int32_t VerifyAndScore(MatcherTables& t, MatchResult& result, bool withPairs) {
    const int32_t kept = t.matchCount < 0 ? 0 : t.matchCount > kMaxMatches ? kMaxMatches : t.matchCount;
    int32_t accepted = 0;
    int32_t sum = 0;
    // Matches beyond the first kMaxAccepted that pass are neither tested nor scored.
    for (int32_t q = 0; q < kept && accepted < kMaxAccepted; ++q) {
        const PairMatch& m = t.matches[t.kept[q]];
        const PairEntry& r = t.referencePairs[m.reference];
        const PairEntry& p = t.probePairs[m.probe];
        if (!Near(t.reference.minutiae[r.first], t.probe.minutiae[p.first]) ||
            !Near(t.reference.minutiae[r.second], t.probe.minutiae[p.second]))
            continue;
        // Compacts the list in place: accepted never exceeds q, so no unread entry is overwritten.
        t.kept[accepted++] = t.kept[q];
        sum += m.similarity;
    }
    t.matchCount = accepted;

    // Larger pair tables scale the sum down.
    const int32_t referenceEntries = t.referencePairCount, probePairs = t.probePairCount;
    // Each table scales its own copy of the sum, so small tables count it twice. With sum 300, 200
    // reference and 60 probe entries, c is 150 + 250 = 400.
    const int32_t c = (referenceEntries > 100 ? sum * 100 / referenceEntries : sum) +
                      (probePairs > 50 ? sum * 50 / probePairs : sum);
    // Adding 512 rounds to nearest: c = 400 gives 14912 / 1024 = 14.
    const int32_t score = (36 * c + 512) / 1024;

    if (withPairs) {
        result.pairCount = 0;
        for (int32_t q = 0; q < kMaxResultPairs; ++q) result.referenceIndex[q] = result.probeIndex[q] = 0;
        for (int32_t q = 0; q < accepted; ++q) {
            const PairMatch& m = t.matches[t.kept[q]];
            const PairEntry& r = t.referencePairs[m.reference];
            const PairEntry& p = t.probePairs[m.probe];
            // A full list ends the loop, so earlier matches take precedence; the score is already
            // fixed.
            if (!AddIndexPair(result, r.first, p.first) || !AddIndexPair(result, r.second, p.second)) break;
        }
    }
    return score;
}

}  // namespace quorvane

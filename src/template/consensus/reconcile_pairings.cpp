// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/consensus.h"

namespace quorvane {

namespace {

bool IsPosition(int32_t i) { return i >= 0 && i < kMaxMinutiae; }

int32_t PairCountOf(const MatchResult& r) {
    return r.pairCount < 0 ? 0 : r.pairCount > kMaxResultPairs ? kMaxResultPairs : r.pairCount;
}

}  // namespace

void ReconcilePairings(PairingWork& w, MatchResult& x, MatchResult& y) {
    for (int32_t i = 0; i < kMaxMinutiae; ++i) {
        w.partnerOfK[i] = -1;
        w.partnerOfJ[i] = -1;
        w.dropJ[i] = 0;
    }

    // x pairs are (k minutia, j minutia); a later pair overwrites an earlier.
    // Positions outside the lists (never given by the matcher) take no part.
    int32_t xCount = PairCountOf(x);
    for (int32_t p = 0; p < xCount; ++p) {
        const int32_t a = x.referenceIndex[p], b = x.probeIndex[p];
        if (!IsPosition(a) || !IsPosition(b)) continue;
        w.partnerOfK[a] = static_cast<int16_t>(b);
        w.partnerOfJ[b] = static_cast<int16_t>(a);
    }

    // y pairs are (j minutia, k minutia). The arrays keep describing x as it
    // was before the appends.
    const int32_t yCount = PairCountOf(y);
    for (int32_t p = 0; p < yCount; ++p) {
        const int32_t s = y.referenceIndex[p], d = y.probeIndex[p];
        if (!IsPosition(s) || !IsPosition(d)) continue;
        if (w.partnerOfK[d] == s) continue;  // both directions agree
        if (w.partnerOfK[d] == -1 && w.partnerOfJ[s] == -1) {
            // Reported by y only. x holds at most 120 pairs: further ones are
            // left out (the drops below are still all found).
            if (xCount < kMaxResultPairs) {
                x.referenceIndex[xCount] = static_cast<int16_t>(d);
                x.probeIndex[xCount] = static_cast<int16_t>(s);
                ++xCount;
            }
        } else if (w.partnerOfK[d] != -1) {
            w.dropJ[w.partnerOfK[d]] = 1;  // the k minutia d is paired differently in x
        } else {
            w.dropJ[s] = 1;  // the j minutia s is paired differently in x
        }
    }

    // Drop every pair of a j minutia that the two directions pair differently.
    int32_t kept = 0;
    for (int32_t p = 0; p < xCount; ++p) {
        const int32_t a = x.referenceIndex[p], b = x.probeIndex[p];
        if (!IsPosition(a) || !IsPosition(b) || w.dropJ[b]) continue;
        x.referenceIndex[kept] = x.referenceIndex[p];
        x.probeIndex[kept] = x.probeIndex[p];
        ++kept;
    }
    x.pairCount = kept;

    y.pairCount = kept;
    for (int32_t p = 0; p < kept; ++p) {
        y.referenceIndex[p] = x.probeIndex[p];
        y.probeIndex[p] = x.referenceIndex[p];
    }
}

}  // namespace quorvane

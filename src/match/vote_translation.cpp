// SPDX-License-Identifier: Apache-2.0
#include "core/geometry.h"
#include "match/alignment.h"

namespace quorvane {

namespace {

constexpr int32_t kSegmentTolerance = 11;
constexpr int32_t kEndDisagreement = 16;  // the two ends may disagree by this much on an axis
constexpr int32_t kMaxOffset = 256;       // offsets must stay below it

// -limit <= v <= limit, as one unsigned comparison.
inline bool Within(int64_t v, int64_t limit) {
    return static_cast<uint64_t>(v + limit) <= static_cast<uint64_t>(2 * limit);
}

}  // namespace

void VoteTranslation(MatcherTables& t, int32_t& xLow, int32_t& xHigh, int32_t& yLow, int32_t& yHigh) {
    MatcherScratch& s = t.scratch;
    for (int32_t& bin : s.translationX) bin = 0;
    for (int32_t& bin : s.translationY) bin = 0;
    xLow = yLow = 511;
    xHigh = yHigh = 0;
    const int32_t matches = t.matchCount < 0 ? 0 : t.matchCount > kMaxMatches ? kMaxMatches : t.matchCount;
    int32_t kept = 0;
    for (int32_t q = 0; q < matches; ++q) {
        const PairMatch& m = t.matches[q];
        const PairEntry& r = t.referencePairs[m.reference];
        const PairEntry& p = t.probePairs[m.probe];
        // AngularDifference(r.segment, p.segment) <= 11, for bytes: the
        // difference d is within 11, or 229 and more.
        const uint32_t d = static_cast<uint32_t>(Abs32(int32_t{r.segment} - int32_t{p.segment}));
        if (d - (kSegmentTolerance + 1) <= 240 - 2 * (kSegmentTolerance + 1)) continue;
        const Minutia& r1 = t.reference.minutiae[r.first];
        const Minutia& r2 = t.reference.minutiae[r.second];
        const Minutia& p1 = t.probe.minutiae[p.first];
        const Minutia& p2 = t.probe.minutiae[p.second];
        const int64_t ex1 = int64_t{r1.x} - p1.x, ey1 = int64_t{r1.y} - p1.y;
        const int64_t ex2 = int64_t{r2.x} - p2.x, ey2 = int64_t{r2.y} - p2.y;
        // The two ends agree within 16 on each axis, and every offset stays below 256.
        const bool agree = Within(ex1 - ex2, kEndDisagreement) & Within(ey1 - ey2, kEndDisagreement) &
                           Within(ex1, kMaxOffset - 1) & Within(ex2, kMaxOffset - 1) & Within(ey1, kMaxOffset - 1) &
                           Within(ey2, kMaxOffset - 1);
        if (!agree) continue;
        const int32_t tx = static_cast<int32_t>((ex1 + ex2) / 2) + 256;
        const int32_t ty = static_cast<int32_t>((ey1 + ey2) / 2) + 256;
        s.translationX[tx] += m.similarity;
        s.translationY[ty] += m.similarity;
        if (tx < xLow) xLow = tx;
        if (tx > xHigh) xHigh = tx;
        if (ty < yLow) yLow = ty;
        if (ty > yHigh) yHigh = ty;
        t.kept[kept++] = static_cast<int16_t>(q);
    }
    t.matchCount = kept;
}

}  // namespace quorvane

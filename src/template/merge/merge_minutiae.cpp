// SPDX-License-Identifier: Apache-2.0
#include <cstring>
#include <initializer_list>

#include "core/geometry.h"
#include "template/merge/merge.h"
#include "template/merge/merge_work.h"
#include "template/minutia_distance.h"

namespace quorvane {

namespace {

constexpr int32_t kKeptQuality = 2;         // target minutiae below it are dropped
constexpr int32_t kConfirmGain = 3;         // quality gained by a matched target minutia
constexpr int64_t kAxisMargin = 5;          // the target's area grows by this on x and y
constexpr int64_t kDiagonalMargin = 3;      // ... and by this on x + y and x - y
constexpr int64_t kNearSquared = 121;       // a source minutia this close to a kept one is not added
constexpr int32_t kShortList = 10;          // a merged list below it gets dropped minutiae back
constexpr int32_t kRefillTarget = 12;

// v / 16384, rounded: 8192 added to a positive v, subtracted from zero or less.
int64_t RoundFixed(int64_t v) { return v > 0 ? (v + 8192) / 16384 : (v - 8192) / 16384; }

// (3 a + b) / 4 rounded: n = 4 (3 a + b), 8 added when n >= 0 and subtracted
// otherwise, divided by 16 truncating toward zero.
int64_t RoundQuarterWeighted(int64_t a, int64_t b) {
    const int64_t n = 4 * (3 * a + b);
    return (n >= 0 ? n + 8 : n - 8) / 16;
}

int32_t Measure(int32_t attributes, int shift) { return attributes >> shift & 63; }

int32_t Clamp60(int32_t n) { return n < 0 ? 0 : n > kMaxMinutiae ? kMaxMinutiae : n; }

// Moves every source minutia back by the alignment that matching applied to
// the target: the shift undone, then the turn undone about (cx, cy).
void MapIntoTargetFrame(MinutiaList& source, int32_t cx, int32_t cy, const MatchResult& match) {
    const int32_t r = WrapDirection(match.rotation);
    const int64_t cosR = CosTable[r], sinR = SinTable[r];
    for (int32_t i = 0; i < Clamp60(source.count); ++i) {
        Minutia& m = source.minutiae[i];
        const int64_t u = int64_t{m.x} - match.dx - cx, v = int64_t{m.y} - match.dy - cy;
        m.x = static_cast<int32_t>(cx + RoundFixed(u * cosR + v * sinR));
        m.y = static_cast<int32_t>(cy + RoundFixed(v * cosR - u * sinR));
        int32_t d = m.direction - r;
        if (d < 0) d += 240;
        m.direction = static_cast<uint8_t>(d);
    }
}

// Moves target minutia t a quarter of the way towards its source partner s.
void AverageInto(Minutia& t, const Minutia& s) {
    t.x = static_cast<int32_t>(RoundQuarterWeighted(t.x, s.x));
    t.y = static_cast<int32_t>(RoundQuarterWeighted(t.y, s.y));
    int32_t dt = t.direction, ds = s.direction;
    if (dt - ds >= 120 || ds - dt >= 120) {
        // Across the 0/239 seam: directions past the half turn count as negative.
        if (dt >= 120) dt -= 240;
        if (ds >= 120) ds -= 240;
        int64_t d = RoundQuarterWeighted(dt, ds);
        if (d < 0) d += 240;
        t.direction = static_cast<uint8_t>(d);
    } else {
        t.direction = static_cast<uint8_t>(RoundQuarterWeighted(dt, ds));
    }
    const int32_t upper = (3 * Measure(t.attributes, 6) + Measure(s.attributes, 6) + 2) / 4;
    const int32_t lower = (3 * Measure(t.attributes, 0) + Measure(s.attributes, 0) + 2) / 4;
    t.attributes = upper << 6 | lower;
    // The type of the target minutia stays.
}

bool NearKept(const MinutiaList& kept, int32_t upTo, const Minutia& m) {
    for (int32_t i = 0; i < upTo; ++i)
        if (WithinSquaredDistance(kept.minutiae[i], m, kNearSquared)) return true;
    return false;
}

}  // namespace

void MergeMinutiae(MergeWork& w, MinutiaList& target, uint8_t* targetQuality, MinutiaList& source,
                   uint8_t* sourceQuality, int32_t cx, int32_t cy, const MatchResult& match) {
    const int32_t nt = Clamp60(target.count), ns = Clamp60(source.count);

    MapIntoTargetFrame(source, cx, cy, match);

    w.targetOctagon = EmptyOctagon();
    for (int32_t i = 0; i < nt; ++i) WidenOctagon(w.targetOctagon, target.minutiae[i].x, target.minutiae[i].y);

    // Matched pairs: the target minutia moves towards its partner and gains
    // confidence. A target minutia in several pairs is averaged once per pair.
    // Pairs outside the lists (never given by the matcher) take no part.
    std::memset(w.pairedSource, kNoPartner, sizeof w.pairedSource);
    w.matchedOctagon = EmptyOctagon();
    const int32_t pairs = match.pairCount < 0 ? 0 : match.pairCount > kMaxResultPairs ? kMaxResultPairs : match.pairCount;
    for (int32_t k = 0; k < pairs; ++k) {
        const int32_t t = match.probeIndex[k], s = match.referenceIndex[k];
        if (t < 0 || t >= nt || s < 0 || s >= ns) continue;
        Minutia& m = target.minutiae[t];
        if (IsEmpty(w.matchedOctagon)) WidenOctagon(w.matchedOctagon, m.x, m.y);  // as decoded
        AverageInto(m, source.minutiae[s]);
        WidenOctagon(w.matchedOctagon, m.x, m.y);
        w.pairedSource[t] = static_cast<uint8_t>(s);
        sourceQuality[s] = static_cast<uint8_t>(sourceQuality[s] | kMatchedSource);
        const int32_t q = targetQuality[t] + kConfirmGain;
        targetQuality[t] = static_cast<uint8_t>(q < kMaxQuality ? q : kMaxQuality);
    }

    // Unmatched target minutiae where both impressions overlap lose confidence,
    // more so in the middle of the matched area.
    w.innerOctagon = InnerOctagon(w.matchedOctagon);
    for (int32_t i = 0; i < nt; ++i) {
        const Minutia& m = target.minutiae[i];
        if (w.pairedSource[i] != kNoPartner || !OctagonContains(w.matchedOctagon, m.x, m.y)) continue;
        const int32_t loss = OctagonContains(w.innerOctagon, m.x, m.y) ? 2 : 1;
        targetQuality[i] = static_cast<uint8_t>(targetQuality[i] > loss ? targetQuality[i] - loss : 0);
    }

    // The target minutiae that keep enough confidence, in order.
    std::memcpy(w.savedQuality, targetQuality, sizeof w.savedQuality);
    MinutiaList& out = w.rebuilt;
    out = MinutiaList{};
    std::memset(w.rebuiltQuality, 0, sizeof w.rebuiltQuality);
    for (int32_t i = 0; i < nt; ++i) {
        if (targetQuality[i] < kKeptQuality) continue;
        w.rebuiltQuality[out.count] = targetQuality[i];
        out.minutiae[out.count++] = target.minutiae[i];
    }
    const int32_t k0 = out.count;

    // Source minutiae that only the source shows, outside the target's area
    // and apart from the kept target minutiae.
    GrowOctagon(w.targetOctagon, kAxisMargin, kDiagonalMargin);
    for (int32_t s = 0; s < ns && out.count < kMaxMinutiae; ++s) {
        const Minutia& m = source.minutiae[s];
        if ((sourceQuality[s] & kMatchedSource) || OctagonContains(w.targetOctagon, m.x, m.y)) continue;
        if (NearKept(out, k0, m)) continue;
        w.rebuiltQuality[out.count] = kAddedQuality;
        out.minutiae[out.count++] = m;
    }

    // A short list takes back dropped target minutiae, the less doubtful first.
    if (out.count < kShortList) {
        for (const uint8_t quality : {uint8_t{1}, uint8_t{0}})
            for (int32_t i = 0; i < nt && out.count < kRefillTarget; ++i) {
                if (w.savedQuality[i] != quality) continue;
                w.rebuiltQuality[out.count] = quality;
                out.minutiae[out.count++] = target.minutiae[i];
            }
    }

    target = out;
    std::memcpy(targetQuality, w.rebuiltQuality, sizeof w.rebuiltQuality);
}

}  // namespace quorvane

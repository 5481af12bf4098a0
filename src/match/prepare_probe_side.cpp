// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "match/matcher.h"
#include "match/pair_tables.h"
#include "match/probe_side.h"
#include "match/small_tables.h"
#include "core/geometry.h"

namespace quorvane {

namespace {

// Builds the probe tables that stay the same for every reference. Instead of leaving range tests
// to the scoring, each pair sets its bit in every table slot whose value would accept it, so
// candidates come from ANDing a few sets. Decoding and pairing happen in the matcher tables of the
// area; only side carries the result.
void SetBit(uint64_t* set, int32_t i) { set[i >> 6] |= uint64_t{1} << (i & 63); }

// v / 16384 rounded half away from zero (the rotation's rounding).
int64_t RoundFixed(int64_t v) { return v >= 0 ? (v + 8192) / 16384 : (v - 8192) / 16384; }

}  // namespace

bool PrepareProbeSide(WorkArea& area, const uint8_t* probe, ProbeSide& side) {
    // Must come first: SetBit only ever adds bits, and each early return relies on pairCount being
    // 0 already.
    std::memset(&side, 0, sizeof side);
    MatcherTables& t = MatcherTablesOf(area);
    ResetMatcher(t);
    if (!probe || !Succeeded(DecodeRecord(probe, t.probe, nullptr))) return false;
    int32_t cx = 0, cy = 0;
    if (!BoundingBoxCentre(t.probe, cx, cy)) return false;
    // One direction in generation order; position i in this table is the bit number in every set.
    const int32_t pairs = BuildPairTable(t.scratch, t.probe, t.probePairs, false);
    if (pairs <= 0) return false;
    const int32_t n = ListCount(t.probe);
    side.pairCount = pairs;
    side.minutiaCount = n;
    // 130 pairs need 3 words.
    side.setWords = (pairs + 63) / 64;

    uint64_t features[kMaxMinutiae];
    for (int32_t m = 0; m < n; ++m) {
        features[m] = MinutiaFeatures(t.probe.minutiae[m]);
        side.direction[m] = t.probe.minutiae[m].direction;
    }
    for (int32_t i = 0; i < pairs; ++i) {
        const PairEntry& p = t.probePairs[i];
        side.first[i] = p.first;
        side.second[i] = p.second;
        side.segment[i] = p.segment;
        SetPairFeatures(side.features[i], p, features[p.first], features[p.second]);
        // Angles wrap: a first angle of 3 marks 233..239 and 0..13.
        for (int32_t d = -kAngleWindow; d <= kAngleWindow; ++d) {
            SetBit(side.nearAngle[WrapDirection(p.angleFirst + d)].first, i);
            SetBit(side.nearAngle[WrapDirection(p.angleSecond + d)].second, i);
        }
        // Lengths do not wrap, so the window is cut at the table's end: length 115 marks 103..120.
        for (int32_t l = p.length - kLengthWindow; l <= p.length + kLengthWindow; ++l)
            if (l >= 0 && l <= 120) SetBit(side.nearLength[l], i);
        const Minutia& m1 = t.probe.minutiae[p.first];
        const Minutia& m2 = t.probe.minutiae[p.second];
        const int32_t s1 = m1.attributes & 63, s2 = m2.attributes & 63;
        const int32_t q1 = m1.attributes >> 6 & 63, q2 = m2.attributes >> 6 & 63;
        for (int32_t v = 0; v < 64; ++v) {
            // The limits are strict: a spread of 10 marks 0..25, a period of 40 marks 9..63.
            if (Abs32(v - s1) < 16) SetBit(side.nearSpread[v].first, i);
            if (Abs32(v - s2) < 16) SetBit(side.nearSpread[v].second, i);
            if (Abs32(v - q1) < 32) SetBit(side.nearPeriod[v].first, i);
            if (Abs32(v - q2) < 32) SetBit(side.nearPeriod[v].second, i);
        }
    }

    // Turns about the probe's bounding box centre with the same formula and rounding as
    // RotateProbe, which the scores depend on. Rotation 0 copies the positions, just as
    // RotateProbe returns early.
    for (int32_t r = 0; r < 240; ++r) {
        const int64_t c = CosTable[r], s = SinTable[r];
        for (int32_t m = 0; m < n; ++m) {
            const Minutia& mm = t.probe.minutiae[m];
            // Decoded positions lie in -256..767, so the turned ones fit 16 bits.
            const int64_t ex = mm.x - cx, ey = mm.y - cy;
            side.rotatedX[r][m] = static_cast<int16_t>(r == 0 ? mm.x : cx + RoundFixed(ex * c - ey * s));
            side.rotatedY[r][m] = static_cast<int16_t>(r == 0 ? mm.y : cy + RoundFixed(ey * c + ex * s));
        }
    }
    return true;
}

}  // namespace quorvane

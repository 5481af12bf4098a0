// SPDX-License-Identifier: Apache-2.0
#include <array>

#include "core/geometry.h"
#include "match/alignment.h"

namespace quorvane {

namespace {

// v / 16384 rounded half away from zero, as the rounded magnitude with v's sign.
int64_t RoundFixed(int64_t v) {
    const int64_t sign = v < 0 ? -1 : 0;
    const int64_t rounded = (((v ^ sign) - sign) + 8192) >> 14;
    return (rounded ^ sign) - sign;
}

// (d + r) mod 240 for a direction byte d and a rotation r of 0..239, by table.
constexpr std::array<uint8_t, 256 + 240> kTurned = [] {
    std::array<uint8_t, 256 + 240> t{};
    for (int v = 0; v < 256 + 240; ++v) t[static_cast<size_t>(v)] = static_cast<uint8_t>(v % 240);
    return t;
}();

uint8_t Turned(uint8_t d, int32_t r) { return kTurned[static_cast<size_t>(d + r)]; }

}  // namespace

void RotateProbe(MatcherTables& t, int32_t rotation) {
    const int32_t r = WrapDirection(rotation);
    if (r == 0) return;
    const int32_t pairs = t.probePairCount < 0 ? 0 : t.probePairCount > kMaxPairs ? kMaxPairs : t.probePairCount;
    for (int32_t i = 0; i < pairs; ++i)
        t.probePairs[i].segment = Turned(t.probePairs[i].segment, r);
    const int64_t c = CosTable[r], s = SinTable[r];
    const int64_t cx = t.probeCentreX, cy = t.probeCentreY;
    const int32_t n = ListCount(t.probe);
    for (int32_t i = 0; i < n; ++i) {
        Minutia& m = t.probe.minutiae[i];
        m.direction = Turned(m.direction, r);
        const int64_t ex = m.x - cx, ey = m.y - cy;
        m.x = static_cast<int32_t>(cx + RoundFixed(ex * c - ey * s));
        m.y = static_cast<int32_t>(cy + RoundFixed(ey * c + ex * s));
    }
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/consensus.h"

namespace quorvane {

namespace {

// The shift selects one of the two six-bit measures packed in attributes: 6 gives the upper, 0 the
// lower.
int32_t Measure(int32_t attributes, int shift) { return attributes >> shift & 63; }

}  // namespace

Minutia MergeTwoWay(const Minutia& a, const Minutia& b) {
    Minutia m{};
    // Two votes have no majority, so a disagreement falls to ridge ending.
    m.type = a.type == kBifurcation && b.type == kBifurcation ? kBifurcation : kRidgeEnding;

    // Halves truncate toward zero.
    m.x = static_cast<int32_t>((int64_t{a.x} + b.x) / 2);
    m.y = static_cast<int32_t>((int64_t{a.y} + b.y) / 2);

    int32_t da = a.direction, db = b.direction;
    if (da - db >= 120 || db - da >= 120) {
        // Across the 0/239 seam: directions past the half turn count as negative.
        if (da >= 120) da -= 240;
        if (db >= 120) db -= 240;
        int32_t d = (da + db) / 2;
        // Brings a negative mean back into 0 to 239 before the narrowing: 236 and 2 become -4 and
        // 2, mean -1, stored as 239.
        if (d < 0) d += 240;
        m.direction = static_cast<uint8_t>(d);
    } else {
        m.direction = static_cast<uint8_t>((da + db) / 2);
    }

    const int32_t upper = (Measure(a.attributes, 6) + Measure(b.attributes, 6)) / 2;
    const int32_t lower = (Measure(a.attributes, 0) + Measure(b.attributes, 0)) / 2;
    m.attributes = upper << 6 | lower;
    return m;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/consensus.h"

namespace quorvane {

namespace {

// sum / 3 rounded to the nearest integer: 1 added to a sum of zero or more,
// subtracted from a negative one, then truncated toward zero.
int64_t RoundThird(int64_t sum) { return (sum >= 0 ? sum + 1 : sum - 1) / 3; }

int32_t Measure(int32_t attributes, int shift) { return attributes >> shift & 63; }

}  // namespace

Minutia MergeThreeWay(const Minutia& a, const Minutia& b, const Minutia& c) {
    Minutia m{};
    const int bifurcations = (a.type == kBifurcation) + (b.type == kBifurcation) + (c.type == kBifurcation);
    const int endings = (a.type == kRidgeEnding) + (b.type == kRidgeEnding) + (c.type == kRidgeEnding);
    m.type = bifurcations > endings ? kBifurcation : kRidgeEnding;

    m.x = static_cast<int32_t>(RoundThird(int64_t{a.x} + b.x + c.x));
    m.y = static_cast<int32_t>(RoundThird(int64_t{a.y} + b.y + c.y));

    int32_t da = a.direction, db = b.direction, dc = c.direction;
    const int32_t largest = da > db ? (da > dc ? da : dc) : (db > dc ? db : dc);
    const int32_t smallest = da < db ? (da < dc ? da : dc) : (db < dc ? db : dc);
    if (largest - smallest >= 120) {
        // Spread over the 0/239 seam: directions past the half turn count as negative.
        if (da >= 120) da -= 240;
        if (db >= 120) db -= 240;
        if (dc >= 120) dc -= 240;
        int64_t d = RoundThird(da + db + dc);
        if (d < 0) d += 240;
        m.direction = static_cast<uint8_t>(d);
    } else {
        m.direction = static_cast<uint8_t>(RoundThird(da + db + dc));
    }

    const int32_t upper = (Measure(a.attributes, 6) + Measure(b.attributes, 6) + Measure(c.attributes, 6) + 1) / 3;
    const int32_t lower = (Measure(a.attributes, 0) + Measure(b.attributes, 0) + Measure(c.attributes, 0) + 1) / 3;
    m.attributes = upper << 6 | lower;
    return m;
}

}  // namespace quorvane

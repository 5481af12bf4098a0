// SPDX-License-Identifier: Apache-2.0
// Records for gallery benchmarks: fingers that look like those the extractor
// finds in the public image sets (pattern classes with their cores and
// deltas, ridge flow, minutia spacing, the spread of the attribute measures),
// so that the number of pair candidates and correspondences a comparison
// meets is about that of real records. Deterministic by seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/synthetic_records.h"
#include "core/geometry.h"
#include "core/feature_record.h"

namespace gallerybench {

using quorvane::Minutia;
using quorvane::MinutiaList;
using synthetic::Record;
using synthetic::Rng;

// A finger: its ridge flow (cores and deltas of the zero-pole model, turned
// by a placement angle), its print area and ridge period.
struct FingerShape {
    double coreX[2], coreY[2], deltaX[2], deltaY[2];
    int cores = 0, deltas = 0;
    double turn = 0;                        // radians
    double centreX = 106, centreY = 140;    // print area, an ellipse
    double radiusX = 84, radiusY = 116;
    int32_t period = 34;                    // ridge-period measure at the centre
};

inline double Uniform(Rng& rng, double lo, double hi) { return lo + (hi - lo) * (rng.Next() / 4294967296.0); }

inline FingerShape MakeShape(Rng& rng) {
    FingerShape s;
    s.centreX = Uniform(rng, 96, 116);
    s.centreY = Uniform(rng, 125, 155);
    s.radiusX = Uniform(rng, 82, 102);
    s.radiusY = Uniform(rng, 112, 136);
    s.turn = Uniform(rng, -0.5, 0.5);
    s.period = 2 * rng.Range(14, 21);
    const double cx = s.centreX + Uniform(rng, -25, 25), cy = s.centreY + Uniform(rng, -50, 10);
    const int kind = rng.Range(0, 99);
    if (kind < 28) {  // whorl: two cores, two deltas
        s.cores = s.deltas = 2;
        s.coreX[0] = cx - 8;
        s.coreY[0] = cy;
        s.coreX[1] = cx + 8;
        s.coreY[1] = cy + Uniform(rng, -6, 6);
        s.deltaX[0] = cx - Uniform(rng, 60, 90);
        s.deltaY[0] = cy + Uniform(rng, 60, 100);
        s.deltaX[1] = cx + Uniform(rng, 60, 90);
        s.deltaY[1] = cy + Uniform(rng, 60, 100);
    } else if (kind < 93) {  // loop, to either side
        const double side = kind < 61 ? -1 : 1;
        s.cores = s.deltas = 1;
        s.coreX[0] = cx;
        s.coreY[0] = cy;
        s.deltaX[0] = cx + side * Uniform(rng, 50, 90);
        s.deltaY[0] = cy + Uniform(rng, 70, 110);
    } else {  // arch: a core and delta close together, below the print
        s.cores = s.deltas = 1;
        s.coreX[0] = cx;
        s.coreY[0] = s.centreY + s.radiusY + 30;
        s.deltaX[0] = cx;
        s.deltaY[0] = s.coreY[0] + 12;
    }
    return s;
}

// Ridge orientation (radians, modulo pi) at a point.
inline double Orientation(const FingerShape& s, double x, double y) {
    double a = 0;
    for (int k = 0; k < s.cores; ++k) a += std::atan2(y - s.coreY[k], x - s.coreX[k]);
    for (int k = 0; k < s.deltas; ++k) a -= std::atan2(y - s.deltaY[k], x - s.deltaX[k]);
    return 0.5 * a + s.turn + 1.5707963267948966;
}

// The orientation spread (attribute bits 0..5): long-tailed as measured on
// real impressions, most values 2..12.
inline int32_t Spread(Rng& rng) {
    static constexpr int32_t kCumulative[16] = {1, 3, 8, 17, 27, 37, 46, 53, 58, 63, 67, 70, 73, 75, 77, 79};
    const int32_t u = rng.Range(0, 99);
    for (int32_t k = 0; k < 16; ++k)
        if (u < kCumulative[k]) return k;
    return std::min<int32_t>(63, 16 + static_cast<int32_t>(-12.0 * std::log(1.0 - Uniform(rng, 0, 0.999))));
}

// A finger of count minutiae (at least 11 pixels apart, inside the print
// area), directions along the ridge flow, 54% ridge endings.
inline MinutiaList Finger(uint64_t seed, int32_t count, FingerShape* shapeOut = nullptr) {
    Rng rng(seed * 2654435761u + 17);
    const FingerShape s = MakeShape(rng);
    if (shapeOut) *shapeOut = s;
    MinutiaList list{};
    for (int32_t attempts = 0; list.count < count && attempts < 40000; ++attempts) {
        const double x = Uniform(rng, s.centreX - s.radiusX, s.centreX + s.radiusX);
        const double y = Uniform(rng, s.centreY - s.radiusY, s.centreY + s.radiusY);
        const double ex = (x - s.centreX) / s.radiusX, ey = (y - s.centreY) / s.radiusY;
        if (ex * ex + ey * ey > 1) continue;
        const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
        bool close = false;
        for (int32_t i = 0; i < list.count && !close; ++i) {
            const int32_t dx = list.minutiae[i].x - ix, dy = list.minutiae[i].y - iy;
            close = dx * dx + dy * dy < 121;
        }
        if (close) continue;
        Minutia& m = list.minutiae[list.count++];
        m.x = ix;
        m.y = iy;
        m.type = static_cast<uint8_t>(rng.Chance(54) ? 1 : 2);
        const double o = Orientation(s, x, y) * 120.0 / 3.141592653589793;
        int32_t d = static_cast<int32_t>(std::lround(o)) + rng.Range(-4, 4) + (rng.Chance(50) ? 120 : 0);
        m.direction = static_cast<uint8_t>(quorvane::WrapDirection(d));
        int32_t period = s.period + 2 * static_cast<int32_t>(std::lround((y - s.centreY) / 60.0)) + 2 * rng.Range(-2, 2);
        period = std::clamp<int32_t>(period, 12, 62);
        m.attributes = period << 6 | Spread(rng);
    }
    return list;
}

// Another impression of a finger: placed anew (turned, shifted), positions
// and directions disturbed, some minutiae missing and some spurious.
inline MinutiaList Impression(const MinutiaList& finger, uint64_t seed) {
    Rng rng(seed * 40503u + 99);
    synthetic::ImpressionChange c;
    c.rotation = rng.Range(-15, 15);
    c.dx = rng.Range(-25, 25);
    c.dy = rng.Range(-25, 25);
    c.jitter = 3;
    c.turn = 5;
    c.dropPercent = 20;
    c.extra = rng.Range(2, 6);
    c.clip = false;
    MinutiaList out = synthetic::Impression(finger, seed, c);
    // The spurious ones take the attribute spread of real ones.
    for (int32_t i = 0; i < out.count; ++i)
        if (rng.Chance(10)) out.minutiae[i].attributes = (out.minutiae[i].attributes & ~63) | Spread(rng);
    return out;
}

inline Record Encode(MinutiaList list) { return synthetic::Encode(list); }

}  // namespace gallerybench

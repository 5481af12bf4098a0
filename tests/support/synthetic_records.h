// SPDX-License-Identifier: Apache-2.0
// Finger-like minutia sets for tests and benchmarks: integer-only and
// deterministic, so the same seed gives the same records on every platform.
#pragma once

#include <array>
#include <cstdint>

#include "core/feature_record.h"
#include "core/geometry.h"

namespace synthetic {

using quorvane::Minutia;
using quorvane::MinutiaList;
using Record = std::array<uint8_t, quorvane::kRecordSize>;

struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t Next() {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    // Uniform in lo..hi inclusive.
    int32_t Range(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
    bool Chance(int32_t percent) { return Range(0, 99) < percent; }
};

inline constexpr int32_t kWidth = 212, kHeight = 279;

// count minutiae inside an ellipse of the working image, at least 9 pixels
// apart, with directions that follow a whorl-like ridge flow, the two types
// and smooth ridge-period measures.
inline MinutiaList Finger(uint64_t seed, int32_t count) {
    Rng rng(seed);
    MinutiaList list{};
    const int32_t cx = 106 + rng.Range(-10, 10), cy = 140 + rng.Range(-15, 15);
    const int32_t rx = 92, ry = 125;
    const int32_t basePeriod = 2 * rng.Range(10, 18);
    int32_t attempts = 0;
    while (list.count < count && attempts++ < 20000) {
        const int32_t x = rng.Range(cx - rx, cx + rx), y = rng.Range(cy - ry, cy + ry);
        const int64_t ex = x - cx, ey = y - cy;
        if (ex * ex * ry * ry + ey * ey * rx * rx > int64_t{rx} * rx * ry * ry) continue;
        bool close = false;
        for (int32_t i = 0; i < list.count; ++i) {
            const int32_t dx = list.minutiae[i].x - x, dy = list.minutiae[i].y - y;
            if (dx * dx + dy * dy < 81) close = true;
        }
        if (close) continue;
        Minutia& m = list.minutiae[list.count++];
        m.x = x;
        m.y = y;
        m.type = static_cast<uint8_t>(rng.Range(1, 2));
        // Ridges run around the core; an ending points one way along them.
        int32_t d = quorvane::DirectionOfVector(-(y - cy) * 3, (x - cx) * 2) + rng.Range(-6, 6);
        if (rng.Chance(50)) d += 120;
        m.direction = static_cast<uint8_t>(quorvane::WrapDirection(d));
        int32_t period = basePeriod + 2 * ((x + y) / 60) + 2 * rng.Range(-1, 1);
        period = period < 0 ? 0 : period > 62 ? 62 : period;
        m.attributes = period << 6 | rng.Range(0, 14);
    }
    return list;
}

struct ImpressionChange {
    int32_t rotation = 0;      // Direction steps, about the image centre
    int32_t dx = 0, dy = 0;    // shift in pixels
    int32_t jitter = 0;        // position noise, pixels on each axis
    int32_t turn = 0;          // direction noise, steps
    int32_t dropPercent = 0;   // minutiae missing from this impression
    int32_t extra = 0;         // spurious minutiae added
    bool clip = true;          // drop minutiae that leave the image
};

// The spans an impression change is drawn from: rotation and shift from
// -value..value, the others from lo..hi.
struct Span {
    int32_t lo, hi;
};
struct ChangeSpans {
    int32_t rotation;  // Direction steps
    int32_t shift;     // pixels, on each axis
    Span jitter, turn, dropPercent, extra;
};

// A change drawn from rng, rotation first and extra last (the order fixes
// which numbers of the stream each field takes).
inline ImpressionChange RandomChange(Rng& rng, const ChangeSpans& s) {
    ImpressionChange c;
    c.rotation = rng.Range(-s.rotation, s.rotation);
    c.dx = rng.Range(-s.shift, s.shift);
    c.dy = rng.Range(-s.shift, s.shift);
    c.jitter = rng.Range(s.jitter.lo, s.jitter.hi);
    c.turn = rng.Range(s.turn.lo, s.turn.hi);
    c.dropPercent = rng.Range(s.dropPercent.lo, s.dropPercent.hi);
    c.extra = rng.Range(s.extra.lo, s.extra.hi);
    return c;
}

// Another impression of the same finger.
inline MinutiaList Impression(const MinutiaList& finger, uint64_t seed, const ImpressionChange& c) {
    Rng rng(seed ^ 0x5555);
    MinutiaList out{};
    const int32_t r = quorvane::WrapDirection(c.rotation);
    const int64_t cs = quorvane::CosTable[r], sn = quorvane::SinTable[r];
    auto round14 = [](int64_t v) { return static_cast<int32_t>(v >= 0 ? (v + 8192) / 16384 : (v - 8192) / 16384); };
    for (int32_t i = 0; i < finger.count; ++i) {
        if (rng.Chance(c.dropPercent)) continue;
        Minutia m = finger.minutiae[i];
        const int64_t ex = m.x - kWidth / 2, ey = m.y - kHeight / 2;
        m.x = kWidth / 2 + round14(ex * cs - ey * sn) + c.dx;
        m.y = kHeight / 2 + round14(ey * cs + ex * sn) + c.dy;
        if (c.jitter) {
            m.x += rng.Range(-c.jitter, c.jitter);
            m.y += rng.Range(-c.jitter, c.jitter);
        }
        m.direction = static_cast<uint8_t>(quorvane::WrapDirection(m.direction + r + (c.turn ? rng.Range(-c.turn, c.turn) : 0)));
        if (c.jitter) {
            const int32_t period = (m.attributes >> 6 & 63) + 2 * rng.Range(-1, 1);
            const int32_t spread = (m.attributes & 63) + rng.Range(-2, 2);
            m.attributes = (period < 0 ? 0 : period > 62 ? 62 : period) << 6 | (spread < 0 ? 0 : spread > 63 ? 63 : spread);
        }
        if (c.clip && (m.x < 0 || m.x >= kWidth || m.y < 0 || m.y >= kHeight)) continue;
        if (out.count < quorvane::kMaxMinutiae) out.minutiae[out.count++] = m;
    }
    const MinutiaList noise = Finger(seed * 7 + 3, c.extra);
    for (int32_t i = 0; i < noise.count && out.count < quorvane::kMaxMinutiae; ++i)
        out.minutiae[out.count++] = noise.minutiae[i];
    return out;
}

// The record of a list (the list must hold 6..60 minutiae).
inline Record Encode(MinutiaList list) {
    Record r{};
    static_cast<void>(quorvane::EncodeRecord(list, nullptr, r.data()));  // a list the record cannot hold leaves it zero
    return r;
}

}  // namespace synthetic

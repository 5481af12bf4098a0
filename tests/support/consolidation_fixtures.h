// SPDX-License-Identifier: Apache-2.0
// Impressions for the consolidation tests and benchmark: finger-like minutia
// sets (synthetic_records.h) seen again turned, shifted, perturbed, with
// minutiae missing, spurious ones added, or only part of the finger shown.
#pragma once

#include <array>
#include <cstdint>

#include "synthetic_records.h"

namespace consolidation_fixtures {

using synthetic::Record;

enum class Part { kWhole, kLeft, kRight };  // the part of the finger an impression shows

struct ImpressionSpec {
    // The finger. Neighbouring numbers give related fingers (the generator's
    // streams of n and n + 1 overlap): unrelated fingers lie far apart.
    uint64_t finger;
    uint64_t seed;        // the impression's own noise
    int32_t drop;         // percent of minutiae missing
    int32_t extra;        // spurious minutiae
    Part part = Part::kWhole;
    int32_t rotation = 0;
    int32_t dx = 0, dy = 0;
};

inline constexpr int32_t kFingerMinutiae = 44;

inline quorvane::MinutiaList ImpressionList(const ImpressionSpec& s) {
    quorvane::MinutiaList finger = synthetic::Finger(s.finger, kFingerMinutiae);
    if (s.part != Part::kWhole) {
        // Keep the left or right part (a margin of 10 pixels on both sides of the middle).
        quorvane::MinutiaList half{};
        for (int32_t i = 0; i < finger.count; ++i) {
            const int32_t x = finger.minutiae[i].x;
            if (s.part == Part::kLeft ? x < synthetic::kWidth / 2 + 10 : x >= synthetic::kWidth / 2 - 10)
                half.minutiae[half.count++] = finger.minutiae[i];
        }
        finger = half;
    }
    synthetic::ImpressionChange c;
    c.rotation = s.rotation;
    c.dx = s.dx;
    c.dy = s.dy;
    c.jitter = 2;
    c.turn = 3;
    c.dropPercent = s.drop;
    c.extra = s.extra;
    c.clip = false;
    return synthetic::Impression(finger, s.seed, c);
}

inline Record ImpressionRecord(const ImpressionSpec& s) { return synthetic::Encode(ImpressionList(s)); }

}  // namespace consolidation_fixtures

// SPDX-License-Identifier: Apache-2.0
// Small builders of minutiae, lists and match results for the tests.
#pragma once

#include <initializer_list>
#include <utility>

#include "core/feature_record.h"
#include "match/matcher_tables.h"

namespace quorvane::test {

inline Minutia M(int32_t x, int32_t y, int32_t direction = 0, int32_t type = 1, int32_t attributes = 0) {
    return Minutia{attributes, x, y, static_cast<uint8_t>(type), static_cast<uint8_t>(direction)};
}

inline MinutiaList List(std::initializer_list<Minutia> minutiae) {
    MinutiaList l{};
    for (const Minutia& m : minutiae) l.minutiae[l.count++] = m;
    return l;
}

// A match result listing the given (reference, probe) index pairs.
inline MatchResult Pairs(std::initializer_list<std::pair<int, int>> pairs, int32_t score = 0) {
    MatchResult r{};
    for (const auto& [reference, probe] : pairs) {
        r.referenceIndex[r.pairCount] = static_cast<int16_t>(reference);
        r.probeIndex[r.pairCount] = static_cast<int16_t>(probe);
        ++r.pairCount;
    }
    r.score = static_cast<int16_t>(score);
    return r;
}

inline bool SameMinutia(const Minutia& a, const Minutia& b) {
    return a.x == b.x && a.y == b.y && a.type == b.type && a.direction == b.direction && a.attributes == b.attributes;
}

}  // namespace quorvane::test

// SPDX-License-Identifier: Apache-2.0
// Small builders for the matcher tests.
#pragma once

#include <array>
#include <initializer_list>

#include "core/feature_record.h"
#include "match/matcher.h"
#include "support/minutia_lists.h"

namespace quorvane::matchtest {

using test::List;
using test::M;

using Record = std::array<uint8_t, 512>;

inline Record Encode(MinutiaList l) {
    Record r{};
    static_cast<void>(EncodeRecord(l, nullptr, r.data()));  // a list the record cannot hold leaves it zero
    return r;
}

// n isolated vertical pairs (no pair is within 120 pixels of another), each
// with its own length or angles so that no two pairs can correspond: pair q
// has length 20 + 13 * (q % 8) and minutia directions 25g and 60 + 25g for
// g = q / 8, which gives angles 60 - 25g and 120 - 25g. Lone minutiae follow in
// the next free cells. Room for 32 cells.
inline MinutiaList IsolatedPairs(int pairs, int lone = 0) {
    MinutiaList l{};
    for (int q = 0; q < pairs + lone; ++q) {
        const int32_t x = -256 + 125 * (q % 8), y = -256 + 236 * (q / 8);
        const int32_t g = (q % 32) / 8;
        l.minutiae[l.count++] = M(x, y, 25 * g);
        if (q < pairs) l.minutiae[l.count++] = M(x, y + 20 + 13 * (q % 8), 60 + 25 * g);
    }
    return l;
}

// An area for a test's own matcher calls (apart from the one Score uses).
inline WorkArea& TestArea() {
    static WorkArea area;
    return area;
}

inline int32_t Score(const Record& a, const Record& b) {
    static WorkArea area;
    int32_t s = -1;
    MatchRecords(area, a.data(), b.data(), &s);
    return s;
}

}  // namespace quorvane::matchtest

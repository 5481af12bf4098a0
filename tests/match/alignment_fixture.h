// SPDX-License-Identifier: Apache-2.0
// Matcher tables set up by hand for the alignment tests: reference and probe
// lists, their pair tables, and the correspondences. Each test file that
// includes it has its own copy.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/geometry.h"
#include "match/alignment.h"
#include "match/matcher.h"
#include "support/match_support.h"

namespace quorvane {
namespace {

using matchtest::M;

struct Tables {
    WorkArea& area;
    MatcherTables& t;
    Tables() : area(Area()), t(MatcherTablesOf(area)) {
        ClearMatcher(t);
        t.scratch = MatcherScratch{};
    }
    static WorkArea& Area() {
        static WorkArea a;
        return a;
    }
    void Reference(std::initializer_list<Minutia> m) { t.reference = matchtest::List(m); }
    void Probe(std::initializer_list<Minutia> m) { t.probe = matchtest::List(m); }
    // A reference pair: the entry as given and its reverse right after it.
    void ReferencePair(int first, int second, int length, int a, int b, int segment = 0) {
        PairEntry& e = t.referencePairs[t.referencePairCount++];
        e = PairEntry{static_cast<uint8_t>(first), static_cast<uint8_t>(second), static_cast<uint8_t>(length),
                      static_cast<uint8_t>(segment), static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
        t.referencePairs[t.referencePairCount++] =
            PairEntry{e.second, e.first, e.length, static_cast<uint8_t>(ReverseDirection(segment)), e.angleSecond,
                      e.angleFirst};
    }
    void ProbePair(int first, int second, int length, int a, int b, int segment = 0) {
        t.probePairs[t.probePairCount++] =
            PairEntry{static_cast<uint8_t>(first), static_cast<uint8_t>(second), static_cast<uint8_t>(length),
                      static_cast<uint8_t>(segment), static_cast<uint8_t>(a), static_cast<uint8_t>(b)};
    }
    void Correlate() {
        IndexReferencePairs(t);
        CorrelatePairs(t);
    }
};

}  // namespace
}  // namespace quorvane

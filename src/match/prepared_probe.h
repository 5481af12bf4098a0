// SPDX-License-Identifier: Apache-2.0
// One probe against many references: the probe is decoded, centred and given
// its pair table once; each reference is then decoded and prepared as
// MatchRecords does. Each score equals MatchRecords(reference, probe).
#pragma once

#include <cstdint>

#include "match/matcher_tables.h"

namespace quorvane {

class PreparedProbe {
public:
    // Decodes probe (370 bytes or more) and builds its pair table (the
    // neighbour rows are scratch). False when it does not decode or has no
    // neighbour pair: every score is then 0.
    bool Prepare(MatcherScratch& scratch, const uint8_t* probe);

    // Score 0..2047 of the prepared probe against reference (370 bytes or
    // more): the reference is decoded and prepared in t, the probe copied
    // there and matched.
    int32_t Score(MatcherTables& t, const uint8_t* reference) const;

private:
    MinutiaList probe_{};
    PairEntry pairs_[kMaxPairs] = {};
    int32_t pairCount_ = 0;
    int32_t centreX_ = 0, centreY_ = 0;
    bool ready_ = false;
};

}  // namespace quorvane

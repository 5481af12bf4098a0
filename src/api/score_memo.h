// SPDX-License-Identifier: Apache-2.0
// What the last scores of a context left prepared in its WorkArea, so that a
// context scoring one reference against many probes (verification) or one
// probe against many references (a search call by call) prepares the
// repeated side once. Scores are those of MatchRecords either way; only the
// record part (first 370 bytes) of each side is compared and kept.
#pragma once

#include <cstdint>

#include "core/work_area.h"
#include "match/prepared_probe.h"
#include "core/feature_record.h"

namespace quorvane {

class ScoreMemo {
public:
    // The score of probe against reference (each 370 bytes or more), in work,
    // which nothing else may have used since the last call unless Forget()
    // was called.
    int32_t Score(WorkArea& work, const uint8_t* reference, const uint8_t* probe);

    // The WorkArea was used for something else.
    void Forget() { referenceKept_ = probeSeen_ = probePrepared_ = false; }

private:
    uint8_t reference_[kRecordSize] = {};  // the reference prepared in the WorkArea
    bool referenceKept_ = false;
    uint8_t probe_[kRecordSize] = {};      // the last probe; prepared once it comes again
    bool probeSeen_ = false;
    bool probePrepared_ = false;
    PreparedProbe prepared_;
};

}  // namespace quorvane

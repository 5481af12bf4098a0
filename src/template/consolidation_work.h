// SPDX-License-Identifier: Apache-2.0
// Where enrollment consolidation keeps its working data in the WorkArea: the
// matcher's tables first (the matcher steps find them at the start of the
// area), then the private copies of the three records, the data of the
// consensus of three impressions and the data of one pairwise merge.
//
// Consolidation writes only here and into the caller's template buffer; the
// caller's records are copied in first and never written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/feature_record.h"
#include "core/work_area.h"
#include "match/matcher_tables.h"
#include "template/consensus/consensus_work.h"
#include "template/merge/merge_work.h"

namespace quorvane {

struct ConsolidationWork {
    MatcherTables matcher;
    uint8_t impressions[kImpressions][kRecordSize];  // private copies of A, B, C
    uint8_t mergeCopy[kRecordSize];                  // the target while a merge is tried
    ConsensusWork consensus;
    MergeWork merge;
};
static_assert(offsetof(ConsolidationWork, matcher) == 0, "the matcher finds its tables at the start of the area");
static_assert(sizeof(ConsolidationWork) <= kWorkAreaSize, "consolidation fits the work area");

inline ConsolidationWork& ConsolidationWorkOf(WorkArea& area) { return area.Place<ConsolidationWork>(); }

}  // namespace quorvane

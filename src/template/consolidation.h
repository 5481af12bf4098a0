// SPDX-License-Identifier: Apache-2.0
// Consolidation of the three impressions of an enrollment into one finger
// template. The consensus of all three is tried first (consensus.h); when it
// fails the impressions are compared pairwise, the one that agrees with most
// others becomes the target and the agreeing ones are merged into it. The
// merge gives the quality nibbles their meaning: confirmed minutiae gain
// confidence, unconfirmed ones inside the shared area lose it, minutiae only
// the other impression shows outside the target's area are added.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "core/work_area.h"
#include "match/matcher_tables.h"

namespace quorvane {

inline constexpr int32_t kAgreementScore = 170;  // a pair of impressions agrees from this score on

// Builds the 512-byte template of the three 370-byte records a, b, c (capture
// order) into out. kMissingBuffer for a null buffer; kNoAgreement when no
// consensus forms and no two impressions agree; the result of the template
// assembly when the final record does not decode. out is written only on
// kOk; a, b and c are never written.
FeatureResult ConsolidateEnrollment(WorkArea& area, uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c);

// What to do with an agreement pattern: the target impression (-1: none, the
// consolidation fails) and the impressions to merge into it, in order.
struct MergePlan {
    int32_t target;
    int32_t sources[2];
    int32_t sourceCount;
};
MergePlan PlanMerges(bool agreeAB, bool agreeAC, bool agreeBC);

}  // namespace quorvane

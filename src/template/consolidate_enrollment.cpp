// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "match/matcher.h"
#include "template/consensus/consensus.h"
#include "template/consolidation.h"
#include "template/consolidation_work.h"
#include "template/format/template_format.h"
#include "template/merge/merge.h"

namespace quorvane {

FeatureResult ConsolidateEnrollment(WorkArea& area, uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c) {
    if (!out || !a || !b || !c) return FeatureResult::kMissingBuffer;
    ConsolidationWork& w = ConsolidationWorkOf(area);
    const uint8_t* records[kImpressions] = {a, b, c};
    // out is written only after all three copies exist, so it may share memory with a record.
    for (int32_t i = 0; i < kImpressions; ++i) std::memmove(w.impressions[i], records[i], kRecordSize);
    uint8_t* copyA = w.impressions[0];

    // A consensus that forms is left in copyA. The pairwise path reads the same copy as impression
    // A, so it relies on a failed attempt leaving it intact.
    if (Succeeded(BuildConsensusRecord(w.matcher, w.consensus, copyA, w.impressions[1], w.impressions[2])))
        return AssembleTemplate(TemplateEncoderWorkOf(area), copyA, out);

    // Pairwise, the first-named record as reference.
    int32_t scoreAB = 0, scoreAC = 0, scoreBC = 0;
    // The scores start at 0, below kAgreementScore, so a comparison that writes none counts as no
    // agreement.
    MatchRecords(area, w.impressions[0], w.impressions[1], &scoreAB);
    MatchRecords(area, w.impressions[0], w.impressions[2], &scoreAC);
    MatchRecords(area, w.impressions[1], w.impressions[2], &scoreBC);
    // The threshold is inclusive: scores of 200, 150 and 170 give agreement for AB and BC only.
    const MergePlan plan =
        PlanMerges(scoreAB >= kAgreementScore, scoreAC >= kAgreementScore, scoreBC >= kAgreementScore);
    if (plan.target < 0) return FeatureResult::kNoAgreement;

    // A merge that is not taken leaves the target as it was; the next one goes on.
    for (int32_t i = 0; i < plan.sourceCount; ++i)
        MergeInto(w.matcher, w.merge, w.mergeCopy, w.impressions[plan.sources[i]], w.impressions[plan.target]);
    // When no merge was taken, the target's own copy is still what gets encoded.
    return AssembleTemplate(TemplateEncoderWorkOf(area), w.impressions[plan.target], out);
}

}  // namespace quorvane

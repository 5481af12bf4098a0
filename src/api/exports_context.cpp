// SPDX-License-Identifier: Apache-2.0
// Contexts: the feature functions of quorvane_ext.h, each in the working
// memory of the context it is given, with no lock. Scores keep the side that
// repeats prepared (api/score_memo.h). Each call claims its context for its
// length (api/context.h): a call overlapping another on the same context is
// QUORVANE_STATUS_BUSY and touches nothing.
#include <new>

#include "api/context.h"
#include "api/feature_calls.h"
#include "quorvane/quorvane_ext.h"

using namespace quorvane;

extern "C" {

// When memory runs out the caller gets null; the nothrow form keeps bad_alloc from crossing the C
// interface.
QUORVANE_API QuorvaneContext* QUORVANE_CALL Quorvane_NewContext(void) {
    return new (std::nothrow) QuorvaneContext();
}

// Null is accepted, as delete ignores it. No claim is taken here, so the caller must be sure that
// no call is still running in the context: its claim would write busy in freed memory on return.
QUORVANE_API void QUORVANE_CALL Quorvane_FreeContext(QuorvaneContext* context) { delete context; }

QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextExtractRecord(QuorvaneContext* context, const uint8_t* image,
                                                                int32_t width, int32_t height, uint8_t* record,
                                                                int32_t record_capacity) {
    if (!context) return STATUS_INVALID_PARAM;
    // The claim dereferences the context, hence the null check first. Being a local object, it
    // gives the context back on every return below, after the result has been computed.
    const ContextClaim claim(*context);
    if (!claim.Held()) return QUORVANE_STATUS_BUSY;
    // What the scores prepared lies in work, which extraction is about to reuse. Forgetting it
    // first keeps a later score from relying on overwritten data, whatever extraction returns.
    context->scores.Forget();
    return ExtractRecordIn(context->work, image, width, height, record, record_capacity);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextMakeTemplate(QuorvaneContext* context, const uint8_t* record,
                                                               int32_t record_size, uint8_t* template_out,
                                                               int32_t template_capacity) {
    if (!context) return STATUS_INVALID_PARAM;
    const ContextClaim claim(*context);
    if (!claim.Held()) return QUORVANE_STATUS_BUSY;
    // Done only once the claim is held: until then the memo may be in use by the call that holds
    // the context.
    context->scores.Forget();
    return MakeTemplateIn(context->work, record, record_size, template_out, template_capacity);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextConsolidateRecords(QuorvaneContext* context, const uint8_t* first,
                                                                     const uint8_t* second, const uint8_t* third,
                                                                     int32_t record_size, uint8_t* template_out,
                                                                     int32_t template_capacity) {
    if (!context) return STATUS_INVALID_PARAM;
    const ContextClaim claim(*context);
    if (!claim.Held()) return QUORVANE_STATUS_BUSY;
    // Consolidation works in the same memory, so the next score has to prepare its templates
    // afresh.
    context->scores.Forget();
    return ConsolidateRecordsIn(context->work, first, second, third, record_size, template_out, template_capacity);
}

// The one call here that does not forget the memo: a run of scores sharing a template can reuse
// the side already prepared, until another operation on this context drops it.
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ContextScoreTemplates(QuorvaneContext* context, const uint8_t* reference,
                                                                 int32_t reference_size, const uint8_t* probe,
                                                                 int32_t probe_size, int32_t* score) {
    if (!context) return STATUS_INVALID_PARAM;
    const ContextClaim claim(*context);
    if (!claim.Held()) return QUORVANE_STATUS_BUSY;
    // Checked after the claim, so a busy context answers busy even when the arguments are bad. A
    // refusal leaves both score and the memo as they were.
    if (!RecordArgumentAccepted(reference, reference_size) || !RecordArgumentAccepted(probe, probe_size) || !score)
        return STATUS_INVALID_PARAM;
    *score = context->scores.Score(context->work, reference, probe);
    return STATUS_OK;
}

}  // extern "C"

// SPDX-License-Identifier: Apache-2.0
#include "api/feature_calls.h"

#include <cstring>

#include "core/template_header.h"
#include "extraction/image_path.h"
#include "match/matcher.h"
#include "core/feature_record.h"
#include "quorvane/quorvane_ext.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"

namespace quorvane {

namespace {

// Does the work behind the record, template and score calls in a work area the caller supplies, so
// the same code serves any owner of such memory. Each function checks its arguments first, runs
// the extraction, encoder or matcher step, and maps that step's result to a status code. The work
// area is overwritten on the way, so two threads must not use one at the same time.
constexpr int32_t kRecordBytes = static_cast<int32_t>(kRecordSize);
constexpr int32_t kTemplateBytes = static_cast<int32_t>(FingerTemplate::kSize);
// The sizes in the public header must equal the internal ones, because callers size their buffers
// by them.
static_assert(kRecordBytes == QUORVANE_RECORD_SIZE && kTemplateBytes == QUORVANE_TEMPLATE_SIZE);

}  // namespace

// A full template is accepted wherever a record is. The size is checked before HeaderAccepted
// reads the bytes, and null before both.
bool RecordArgumentAccepted(const uint8_t* bytes, int32_t size) {
    return bytes && (size == kRecordBytes || size == kTemplateBytes) && HeaderAccepted(bytes);
}

int32_t ExtractRecordIn(WorkArea& work, const uint8_t* image, int32_t width, int32_t height, uint8_t* record,
                        int32_t recordCapacity) {
    if (!image || !record || recordCapacity < kRecordBytes || !ImagePathAcceptsSize(width, height))
        return STATUS_INVALID_PARAM;
    // Extraction writes here first, so the caller's record stays unchanged when it fails.
    uint8_t made[kRecordSize];
    switch (PrepareAndExtract(work, image, width, height, made)) {
        case FeatureResult::kOk: break;
        case FeatureResult::kMissingBuffer:
        case FeatureResult::kSizeNotAccepted: return STATUS_INVALID_PARAM;
        default: return QUORVANE_STATUS_NO_FEATURES;  // no record could be made of the image
    }
    std::memcpy(record, made, sizeof made);
    return STATUS_OK;
}

int32_t MakeTemplateIn(WorkArea& work, const uint8_t* record, int32_t recordSize, uint8_t* templateOut,
                       int32_t templateCapacity) {
    if (!RecordArgumentAccepted(record, recordSize) || !templateOut || templateCapacity < kTemplateBytes)
        return STATUS_INVALID_PARAM;
    // The encoder is not told recordSize, so a template passed as input is read from its first
    // byte just like a record. Unlike the other builders here, this one writes straight into
    // templateOut.
    return Succeeded(AssembleTemplate(TemplateEncoderWorkOf(work), record, templateOut)) ? STATUS_OK : STATUS_INVALID_PARAM;
}

int32_t ConsolidateRecordsIn(WorkArea& work, const uint8_t* first, const uint8_t* second, const uint8_t* third,
                             int32_t recordSize, uint8_t* templateOut, int32_t templateCapacity) {
    if (!RecordArgumentAccepted(first, recordSize) || !RecordArgumentAccepted(second, recordSize) ||
        !RecordArgumentAccepted(third, recordSize) || !templateOut || templateCapacity < kTemplateBytes)
        return STATUS_INVALID_PARAM;
    // Built aside, so that the output may be one of the inputs.
    uint8_t made[FingerTemplate::kSize];
    // The arguments were checked above, so a failure at this point is reported as a failed
    // enrollment and not as an invalid parameter.
    if (!Succeeded(ConsolidateEnrollment(work, made, first, second, third))) return STATUS_ENROLL_FAILED;
    std::memcpy(templateOut, made, sizeof made);
    return STATUS_OK;
}

int32_t ScoreTemplatesIn(WorkArea& work, const uint8_t* reference, int32_t referenceSize, const uint8_t* probe,
                         int32_t probeSize, int32_t* score) {
    if (!RecordArgumentAccepted(reference, referenceSize) || !RecordArgumentAccepted(probe, probeSize) || !score)
        return STATUS_INVALID_PARAM;
    // The score goes through a local variable, so *score is written only once matching is done.
    int32_t s = 0;
    MatchRecords(work, reference, probe, &s);
    *score = s;
    return STATUS_OK;
}

}  // namespace quorvane

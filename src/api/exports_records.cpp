// SPDX-License-Identifier: Apache-2.0
// Records, templates and scores in the library's shared working memory
// (quorvane_ext.h), under the library lock.
#include "api/library_lock.h"
#include "api/feature_calls.h"
#include "core/template_header.h"
#include "core/work_area.h"
#include "core/feature_record.h"
#include "quorvane/quorvane_ext.h"

using namespace quorvane;

extern "C" {

// Each call that computes takes the lock and hands its arguments unchecked to the matching
// function in api/feature_calls.h, which validates them and does the work. They share one work
// area, so two such calls never compute at the same time. The quality call reads only the caller's
// bytes and takes no lock.
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ExtractRecord(const uint8_t* image, int32_t width, int32_t height,
                                                         uint8_t* record, int32_t record_capacity) {
    const LibraryLock lock;
    return ExtractRecordIn(SharedWorkArea(), image, width, height, record, record_capacity);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_MakeTemplate(const uint8_t* record, int32_t record_size,
                                                        uint8_t* template_out, int32_t template_capacity) {
    // Held until the return value has been computed, as the lock is destroyed only after the
    // return expression is evaluated.
    const LibraryLock lock;
    return MakeTemplateIn(SharedWorkArea(), record, record_size, template_out, template_capacity);
}

// The single record_size applies to all three inputs, so records and templates cannot be mixed in
// one call.
QUORVANE_API int32_t QUORVANE_CALL Quorvane_ConsolidateRecords(const uint8_t* first, const uint8_t* second,
                                                              const uint8_t* third, int32_t record_size,
                                                              uint8_t* template_out, int32_t template_capacity) {
    const LibraryLock lock;
    return ConsolidateRecordsIn(SharedWorkArea(), first, second, third, record_size, template_out,
                                template_capacity);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_ScoreTemplates(const uint8_t* reference, int32_t reference_size,
                                                          const uint8_t* probe, int32_t probe_size, int32_t* score) {
    const LibraryLock lock;
    return ScoreTemplatesIn(SharedWorkArea(), reference, reference_size, probe, probe_size, score);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetQualityEx(const uint8_t* template_in, int32_t size,
                                                        int32_t* quality) {
    // The order matters: RecordArgumentAccepted rules out null and a wrong size before byte 3, the
    // minutiae count, is read. A count above kMaxMinutiae is an error and gives no quality.
    if (!quality || !RecordArgumentAccepted(template_in, size) || template_in[3] > kMaxMinutiae)
        return STATUS_INVALID_PARAM;
    *quality = QualityOfCount(template_in[3]);
    return STATUS_OK;
}

}  // extern "C"

// Template comparison at a security level.
#include "api/library_lock.h"
#include "api/template_header.h"
#include "core/work_area.h"
#include "match/matcher.h"
#include "quorvane/quorvane.h"

using namespace quorvane;

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_MatchTemplate(const uint8_t* first, const uint8_t* second,
                                                         int32_t level) {
    if (!first || !second) return STATUS_INVALID_PARAM;
    if (static_cast<uint32_t>(level) - uint32_t{kMinLevel} > uint32_t{kMaxLevel - kMinLevel})
        return STATUS_INVALID_PARAM;
    if (!HeaderAccepted(first) || !HeaderAccepted(second)) return STATUS_INVALID_PARAM;
    int32_t score = 0;
    const LibraryLock lock;
    MatchRecords(SharedWorkArea(), first, second, &score);
    if (score < kLevelThreshold[level]) return STATUS_NOT_MATCHED;
    return STATUS_OK;
}

}  // extern "C"

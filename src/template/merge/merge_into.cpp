#include <cstring>

#include "template/merge/merge.h"
#include "template/consolidation_work.h"

namespace quorvane {

int MergeInto(WorkArea& area, const uint8_t* source, uint8_t* target) {
    uint8_t* copy = ConsolidationWorkOf(area).mergeCopy;
    std::memmove(copy, target, kRecordSize);
    const int32_t score = MergeRecords(area, source, copy);
    if (score >= kMergeScore && PreferMerged(target, copy)) std::memcpy(target, copy, kRecordSize);
    return 0;
}

}  // namespace quorvane

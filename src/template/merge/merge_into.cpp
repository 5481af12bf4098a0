// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "template/merge/merge.h"

namespace quorvane {

// Merges on a scratch copy and writes target only once the result is accepted.
void MergeInto(MatcherTables& matcher, MergeWork& work, uint8_t (&copy)[kRecordSize], const uint8_t* source,
              uint8_t* target) {
    std::memmove(copy, target, kRecordSize);
    const int32_t score = MergeRecords(matcher, work, source, copy);
    // After a failed encoding copy still equals target, which PreferMerged turns down.
    if (score >= kMergeScore && PreferMerged(target, copy)) std::memcpy(target, copy, kRecordSize);
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The feature functions of quorvane_ext.h on a given WorkArea: the global
// forms pass the shared area (under the library lock), the context forms the
// context's own. Each checks its arguments, then runs the image path, the
// template assembly, the consolidation or the matcher; results are status
// values of the C interface.
#pragma once

#include <cstdint>

#include "core/work_area.h"

namespace quorvane {

// A record or template argument: size 370 or 512 and the header that
// Quorvane_MatchTemplate checks.
bool RecordArgumentAccepted(const uint8_t* bytes, int32_t size);

int32_t ExtractRecordIn(WorkArea& work, const uint8_t* image, int32_t width, int32_t height, uint8_t* record,
                        int32_t recordCapacity);
int32_t MakeTemplateIn(WorkArea& work, const uint8_t* record, int32_t recordSize, uint8_t* templateOut,
                       int32_t templateCapacity);
int32_t ConsolidateRecordsIn(WorkArea& work, const uint8_t* first, const uint8_t* second, const uint8_t* third,
                             int32_t recordSize, uint8_t* templateOut, int32_t templateCapacity);
int32_t ScoreTemplatesIn(WorkArea& work, const uint8_t* reference, int32_t referenceSize, const uint8_t* probe,
                         int32_t probeSize, int32_t* score);

}  // namespace quorvane

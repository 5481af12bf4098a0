// SPDX-License-Identifier: Apache-2.0
#include "template/merge/merge.h"

namespace quorvane {

namespace {

// Sum of the quality nibbles (low 4 bits of byte 3 of each minutia slot) of
// the record's count slots. A count byte above 60 (no record that decodes has
// one) reads no further than the 60 slots of the record.
int32_t QualitySum(const uint8_t* record) {
    const int32_t n = record[3] < kMaxMinutiae ? record[3] : kMaxMinutiae;
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += record[4 + 6 * i + 3] & 15;
    return sum;
}

}  // namespace

bool PreferMerged(const uint8_t* old, const uint8_t* merged) {
    if (old[3] < merged[3]) return true;
    return QualitySum(old) + 4 < QualitySum(merged);
}

}  // namespace quorvane

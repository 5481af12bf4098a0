// SPDX-License-Identifier: Apache-2.0
#include "core/template_header.h"

namespace quorvane {

namespace {

// Quality 0..100 by minutia count.
constexpr uint8_t kQualityOfCount[61] = {
    0,  0,  0,  0,  6,  8,  11, 13, 15, 18, 20, 22, 24, 27, 29, 31,  //  0..15
    33, 36, 38, 40, 43, 45, 47, 49, 52, 54, 56, 59, 61, 63, 65, 68,  // 16..31
    70, 73, 75, 77, 79, 82, 84, 86, 88, 91, 93, 95, 98,              // 32..44
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};  // 45..60

}  // namespace

// The range test keeps the index inside the 61 entries; a count outside it gives 0. Count 20 gives
// 43, 44 gives 98, and 45 or more gives 100.
int32_t QualityOfCount(int32_t count) { return count >= 0 && count <= 60 ? kQualityOfCount[count] : 0; }

}  // namespace quorvane

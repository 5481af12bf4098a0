// SPDX-License-Identifier: Apache-2.0
#include "template/format/template_format.h"

namespace quorvane {

// min(abs(d), 30 - abs(d)) for d = -30..30.
const uint8_t DirDiff30[61] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // -30..-15
    14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,       // -14..0
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,      // 1..15
    14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0,       // 16..30
};

// abs(d) for d = -16..15.
const uint8_t AbsoluteDifference16[32] = {
    16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,  // -16..-1
    0,  1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 15,  // 0..15
};

int32_t StructureDistance(const LocalStructure& p, const LocalStructure& q) {
    int32_t agreeing = 0;
    int32_t sum = 0;
    for (int s = 0; s < 3; ++s) {
        const int32_t ra = p.relativeDirection[s] - q.relativeDirection[s];
        const int32_t rb = p.bearing[s] - q.bearing[s];
        const int32_t rc = p.distanceCode[s] - q.distanceCode[s];
        // Fields outside their ranges never come from the encoder; such a
        // slot simply does not agree instead of reading past a table.
        if (ra < -30 || ra > 30 || rb < -16 || rb > 15 || rc < -16 || rc > 15) continue;
        const int32_t da = DirDiff30[ra + 30];
        const int32_t db = AbsoluteDifference16[rb + 16];
        const int32_t dc = AbsoluteDifference16[rc + 16];
        if (da <= 2 && db <= 2 && dc <= 2) {
            ++agreeing;
            sum += da + db + 2 * dc;
        }
    }
    if (agreeing < 2) return kUnrelatedStructures;
    return kUnrelatedStructures - 12 * agreeing + sum;
}

}  // namespace quorvane

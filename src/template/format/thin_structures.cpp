// SPDX-License-Identifier: Apache-2.0
#include <cstdint>

#include "template/format/template_format.h"

namespace quorvane {

int32_t ThinStructures(TemplateEncoderWork& work) {
    const int32_t m = work.structureCount;
    if (m <= kMaxLocalStructures) return m;

    for (int32_t p = 0; p < m; ++p) {
        work.structureDistance[p][p] = 0;
        for (int32_t q = p + 1; q < m; ++q) {
            const int32_t d = StructureDistance(work.structures[p], work.structures[q]);
            work.structureDistance[p][q] = d;
            work.structureDistance[q][p] = d;
        }
        work.removed[p] = 0;
    }

    // From the outermost structure inwards: of each structure and its most
    // similar other, drop the one farther out, until 19 remain. Removed
    // structures still count as the most similar other; a structure whose
    // most similar other is already gone stays.
    int32_t remaining = m;
    for (int32_t i = m - 1; i >= 0 && remaining > kMaxLocalStructures; --i) {
        if (work.removed[i]) continue;
        int32_t nearest = -1;
        int32_t smallest = INT32_MAX;
        for (int32_t j = m - 1; j >= 0; --j) {
            if (j == i) continue;
            if (work.structureDistance[i][j] < smallest) {
                smallest = work.structureDistance[i][j];
                nearest = j;
            }
        }
        if (nearest >= 0 && smallest < kUnrelatedStructures && !work.removed[nearest]) {
            work.removed[i > nearest ? i : nearest] = 1;
            --remaining;
        }
    }

    int32_t kept = 0;
    for (int32_t i = 0; i < m && kept < kMaxLocalStructures; ++i)
        if (!work.removed[i]) work.structures[kept++] = work.structures[i];
    return kept;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "match/pair_tables.h"

namespace quorvane {

bool BoundingBoxCentre(const MinutiaList& list, int32_t& cx, int32_t& cy) {
    const int32_t n = ListCount(list);
    if (n == 0) {
        cx = cy = 0;
        return false;
    }
    const auto [minX, maxX, minY, maxY] = BoundsOf(list, n);
    // 64-bit sums: a list placed by a caller may hold any coordinates.
    cx = static_cast<int32_t>((int64_t{minX} + maxX) / 2);
    cy = static_cast<int32_t>((int64_t{minY} + maxY) / 2);
    return true;
}

}  // namespace quorvane

#include "match/pair_tables.h"

namespace quorvane {

bool BoundingBoxCentre(const MinutiaList& list, int32_t& cx, int32_t& cy) {
    const int32_t n = ListCount(list);
    if (n == 0) {
        cx = cy = 0;
        return false;
    }
    int32_t minX = list.minutiae[0].x, maxX = minX, minY = list.minutiae[0].y, maxY = minY;
    for (int32_t i = 1; i < n; ++i) {
        const Minutia& m = list.minutiae[i];
        if (m.x < minX) minX = m.x;
        if (m.x > maxX) maxX = m.x;
        if (m.y < minY) minY = m.y;
        if (m.y > maxY) maxY = m.y;
    }
    // 64-bit sums: a list placed by a caller may hold any coordinates.
    cx = static_cast<int32_t>((int64_t{minX} + maxX) / 2);
    cy = static_cast<int32_t>((int64_t{minY} + maxY) / 2);
    return true;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// Closeness of two minutiae by squared distance, exact for any coordinates.
#pragma once

#include <cstdint>

#include "core/feature_record.h"

namespace quorvane {

// True when the squared distance of a and b is at most limit (0..2^31). An
// axis difference beyond limit already means farther, so the products never
// grow beyond 2^62, whatever the coordinates.
inline bool WithinSquaredDistance(const Minutia& a, const Minutia& b, int64_t limit) {
    const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    if (dx > limit || dx < -limit || dy > limit || dy < -limit) return false;
    return dx * dx + dy * dy <= limit;
}

}  // namespace quorvane

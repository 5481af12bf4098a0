// SPDX-License-Identifier: Apache-2.0
// Where each image step keeps its scratch in the WorkArea, and how far it
// reaches. A step whose reach exceeds the area does nothing; extraction asks
// RidgeStepsAcceptSize first and refuses such sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/extraction_layout.h"

namespace quorvane {

inline constexpr size_t kNoFit = ~size_t{0};

// Hands out aligned pieces of scratch from a starting offset.
struct ScratchCarver {
    size_t next;
    explicit ScratchCarver(size_t start) : next(start) {}
    size_t Take(size_t bytes, size_t align = 16) {
        next = (next + align - 1) / align * align;
        const size_t at = next;
        next += bytes;
        return at;
    }
};

// The scratch of the 3 x 3 filters that keep the original rows around the one
// they write: two row copies and a row of 16-bit column sums.
struct RowsAndSumsScratch {
    size_t rows[2], sums, end;
    RowsAndSumsScratch(int32_t w, size_t begin) {
        const size_t uw = static_cast<size_t>(w);
        ScratchCarver c(begin);
        rows[0] = c.Take(uw);
        rows[1] = c.Take(uw);
        sums = c.Take(2 * uw);
        end = c.next;
    }
};

// True when an image of w x h pixels lies inside the area.
inline bool ImageFits(int32_t w, int32_t h) {
    return w > 0 && h > 0 && static_cast<int64_t>(w) * h <= static_cast<int64_t>(kWorkAreaSize);
}

// Offsets one past the last byte each step touches in the extraction layout
// of a w x h image (kNoFit if undefined).
size_t MeanFilterReach(int32_t w, int32_t h);
size_t WeightedSmoothReach(int32_t w, int32_t h);
size_t LocalContrastReach(int32_t w, int32_t h);
size_t OrientationFieldReach(int32_t w, int32_t h);
size_t RidgeSmoothingReach(int32_t w, int32_t h);
size_t BinarizeByRingReach(int32_t w, int32_t h);
size_t BinarizeByLocalMeanReach(int32_t w, int32_t h);
size_t MajorityFilterReach(int32_t w, int32_t h);
size_t OrientationRefinementReach(int32_t w, int32_t h);
size_t RidgePeriodReach(int32_t w, int32_t h);
size_t ThinningReach(int32_t w, int32_t h);

inline bool Reaches(size_t reach) { return reach != kNoFit && reach <= kWorkAreaSize; }

// True when a step's scratch, ending at `end`, stays inside the area.
inline bool InsideArea(size_t end) { return end <= kWorkAreaSize; }

}  // namespace quorvane

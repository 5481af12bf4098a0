// SPDX-License-Identifier: Apache-2.0
// Where extraction keeps its planes in the WorkArea, and the grid of 4 x 4
// pixel blocks that the ridge and minutiae steps address the image through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/work_area.h"

namespace quorvane {

// Working image size accepted by the feature steps. Below the minimum there is
// no block grid whose neighbourhoods the steps need; above the maximum the
// image and its planes could not share the area with the steps' scratch.
inline constexpr int32_t kWorkingWidth = 212;
inline constexpr int32_t kWorkingHeight = 279;

// Block grid of a w x h image: block (i, j) covers pixel rows 4i+1..4i+4 and
// columns 4j+1..4j+4. A block plane holds one byte a block, row by row, and is
// nb bytes long (bw * bh rounded up to a multiple of 4).
struct BlockGrid {
    int32_t w = 0, h = 0;    // image size in pixels
    int32_t bw = 0, bh = 0;  // blocks across and down
    int32_t nb = 0;          // bytes of one block plane
};

constexpr BlockGrid MakeBlockGrid(int32_t w, int32_t h) {
    BlockGrid g;
    g.w = w;
    g.h = h;
    g.bw = w > 0 ? (w - 1) / 4 : 0;
    g.bh = h > 0 ? (h - 1) / 4 : 0;
    g.nb = (g.bw * g.bh + 3) / 4 * 4;
    return g;
}

// True when the image has a block grid and is small enough that its size
// arithmetic cannot overflow.
constexpr bool HasBlockGrid(int32_t w, int32_t h) {
    return w >= 5 && h >= 5 && static_cast<int64_t>(w) * h <= static_cast<int64_t>(kWorkAreaSize);
}

// True when g is the block grid of a w x h image that has one.
constexpr bool IsBlockGridOf(const BlockGrid& g, int32_t w, int32_t h) {
    const BlockGrid own = MakeBlockGrid(w, h);
    return HasBlockGrid(w, h) && g.w == w && g.h == h && g.bw == own.bw && g.bh == own.bh && g.nb == own.nb;
}

// Offsets of the extraction layout.
struct ExtractionLayout {
    size_t image = 0;        // w * h bytes, the working image
    size_t orientation = 0;  // OrientationMap, nb bytes
    size_t period = 0;       // RidgePeriodMap, nb bytes (scratch before the period step)
    size_t scratch = 0;      // scratch of the ridge steps; later the CandidateList
    size_t minutiae = 0;     // the final MinutiaList, 1204 bytes after the candidates

    static constexpr ExtractionLayout For(const BlockGrid& g) {
        ExtractionLayout l;
        const size_t pixels = static_cast<size_t>(g.w) * static_cast<size_t>(g.h);
        const size_t nb = static_cast<size_t>(g.nb);
        l.orientation = pixels;
        l.period = pixels + nb;
        l.scratch = pixels + 2 * nb;
        // The CandidateList lies at the scratch offset, rounded up to 4 bytes so
        // that its counts are aligned at every size (no change at 212 x 279).
        l.minutiae = (l.scratch + 3) / 4 * 4 + 1204;
        return l;
    }
};

// True when scratchBytes from the layout's scratch offset stay inside the area
// (and the size is sane). Steps that cannot fit report failure instead.
constexpr bool ScratchFits(const BlockGrid& g, size_t scratchBytes) {
    if (g.w <= 0 || g.h <= 0 || g.w > 4096 || g.h > 4096) return false;
    return ExtractionLayout::For(g).scratch + scratchBytes <= kWorkAreaSize;
}

// The planes of the working size lie inside the area, the block planes behind
// the image and the scratch behind both.
static_assert(ExtractionLayout::For(MakeBlockGrid(kWorkingWidth, kWorkingHeight)).scratch < kWorkAreaSize);

}  // namespace quorvane

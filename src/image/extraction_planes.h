// SPDX-License-Identifier: Apache-2.0
// The planes of extraction as typed views into the WorkArea: found once for
// an image size (ExtractionPlanesOf) and handed to every step, each step
// taking the planes it reads (const bytes) and writes.
//
//   ImagePlane      the w x h working image: grey, then binary, then skeleton
//   OrientationMap  one byte a block: Orientation 0..119, kBackgroundBit
//   RidgePeriodMap  one byte a block: the ridge period
//   StepScratch     the rest of the area behind the planes a step must keep
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/work_area.h"
#include "image/extraction_layout.h"

namespace quorvane {

// Pixels row by row. Byte is const for an image a step only reads.
template <class Byte>
struct ImagePlaneOf {
    Byte* pixels;
    int32_t w;
    int32_t h;

    Byte* Row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(y) * w; }
    operator ImagePlaneOf<const uint8_t>() const requires(!std::is_const_v<Byte>) { return {pixels, w, h}; }
};
using ImagePlane = ImagePlaneOf<uint8_t>;
using ConstImagePlane = ImagePlaneOf<const uint8_t>;

// One byte a block of grid, row by row (grid.bw bytes a row). Kind keeps the
// two block planes apart; Byte is const for a plane a step only reads.
template <class Kind, class Byte>
struct BlockPlane {
    Byte* blocks;
    BlockGrid grid;

    Byte& At(int32_t i, int32_t j) const { return blocks[i * grid.bw + j]; }
    operator BlockPlane<Kind, const uint8_t>() const requires(!std::is_const_v<Byte>) { return {blocks, grid}; }
};
struct OrientationBlocks;
struct PeriodBlocks;
using OrientationMap = BlockPlane<OrientationBlocks, uint8_t>;
using ConstOrientationMap = BlockPlane<OrientationBlocks, const uint8_t>;
using RidgePeriodMap = BlockPlane<PeriodBlocks, uint8_t>;
using ConstRidgePeriodMap = BlockPlane<PeriodBlocks, const uint8_t>;

// Background bit of an OrientationMap byte; bits 0-6 hold the Orientation.
inline constexpr uint8_t kBackgroundBit = 0x80;
inline constexpr uint8_t kOrientationBits = 0x7f;

// Where a step may keep its scratch: the area from offset `begin` on. Steps
// lay their pieces out from begin (ScratchCarver) and do nothing when they
// would reach past the end of the area.
struct StepScratch {
    WorkArea* area;
    size_t begin;

    template <class T>
    T* At(size_t offset) const {
        return area->At<T>(offset);
    }
};

// Every plane of extraction for a w x h image at the start of work.
struct ExtractionPlanes {
    BlockGrid grid;
    ExtractionLayout layout;
    ImagePlane image;
    OrientationMap orientation;
    RidgePeriodMap period;
    StepScratch behindImage;  // right behind the image: before the block planes exist
    StepScratch scratch;      // behind both block planes
};

// Every plane of extraction for a w x h image at the start of work. At a size
// whose image and block planes do not fit in the area the block planes have
// no blocks (and no grid a step accepts), and the scratch begins past its end.
inline ExtractionPlanes ExtractionPlanesOf(WorkArea& work, int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    const bool imageFits = w > 0 && h > 0 && static_cast<int64_t>(w) * h <= static_cast<int64_t>(kWorkAreaSize);
    const ExtractionLayout l = imageFits ? ExtractionLayout::For(g) : ExtractionLayout{};
    if (!imageFits || l.scratch > kWorkAreaSize) {
        const BlockGrid none{w, h, 0, 0, 0};
        return {g, l, {work.bytes, w, h}, {nullptr, none}, {nullptr, none}, {&work, imageFits ? l.orientation : kWorkAreaSize + 1},
                {&work, kWorkAreaSize + 1}};
    }
    return {g,
            l,
            {work.bytes, w, h},
            {work.bytes + l.orientation, g},
            {work.bytes + l.period, g},
            {&work, l.orientation},
            {&work, l.scratch}};
}

}  // namespace quorvane

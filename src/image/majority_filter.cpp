// SPDX-License-Identifier: Apache-2.0
// MajorityFilter3x3: an interior pixel becomes 255 when its 3 x 3 window sums
// to at least 1152 (on a binary image: five or more of the nine are white),
// else 0; the outermost rows and columns become 255. Removes isolated pixels
// and one-pixel-wide specks.
#include <cstring>

#include "image/ridge_steps.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr uint16_t kWhiteMajority = 1152;

using MajorityScratch = RowsAndSumsScratch;

}  // namespace

size_t MajorityFilterReach(int32_t w, int32_t h) {
    return HasBlockGrid(w, h) ? MajorityScratch(w, ExtractionLayout::For(MakeBlockGrid(w, h)).scratch).end : kNoFit;
}

void MajorityFilter3x3(ImagePlane binary, StepScratch scratch) {
    const int32_t w = binary.w, h = binary.h;
    if (!HasBlockGrid(w, h)) return;
    const MajorityScratch s(w, scratch.begin);
    if (!InsideArea(s.end)) return;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = binary.pixels;
    uint8_t* above = scratch.At<uint8_t>(s.rows[0]);
    uint8_t* here = scratch.At<uint8_t>(s.rows[1]);
    uint16_t* v = scratch.At<uint16_t>(s.sums);
    std::memcpy(above, image, uw);
    for (int32_t y = 1; y + 1 < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * uw;
        const uint8_t* below = row + uw;
        std::memcpy(here, row, uw);
        for (int32_t x = 0; x < w; ++x) v[x] = static_cast<uint16_t>(uint32_t{above[x]} + here[x] + below[x]);
        for (int32_t x = 1; x + 1 < w; ++x)
            row[x] = static_cast<uint16_t>(v[x - 1] + v[x] + v[x + 1]) >= kWhiteMajority ? 255 : 0;
        row[0] = 255;
        row[w - 1] = 255;
        uint8_t* t = above;
        above = here;
        here = t;
    }
    std::memset(image, 255, uw);
    std::memset(image + static_cast<size_t>(h - 1) * uw, 255, uw);
}

}  // namespace quorvane

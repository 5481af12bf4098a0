// MeanFilter3x3: every pixel becomes the truncated mean of its 3 x 3
// neighbourhood clipped to the image (9 pixels inside, 6 on an edge, 4 in a
// corner), computed from the image as it was before the filter.
#include <cstring>

#include "core/small_division.h"
#include "image/preprocess.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

// Two copies of original rows and one row of 16-bit vertical sums, behind the image.
using MeanFilterScratch = RowsAndSumsScratch;

}  // namespace

size_t MeanFilterReach(int32_t w, int32_t h) {
    return ImageFits(w, h) ? MeanFilterScratch(w, static_cast<size_t>(w) * static_cast<size_t>(h)).end : kNoFit;
}

void MeanFilter3x3(ImagePlane grey, StepScratch scratch) {
    const int32_t w = grey.w, h = grey.h;
    if (!ImageFits(w, h)) return;
    const MeanFilterScratch s(w, scratch.begin);
    if (!InsideArea(s.end)) return;  // scratch would not fit: image left as it is
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* above = scratch.At<uint8_t>(s.rows[0]);  // original row y - 1
    uint8_t* here = scratch.At<uint8_t>(s.rows[1]);   // original row y
    uint16_t* v = scratch.At<uint16_t>(s.sums);       // vertical sums of the clipped column of 3

    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * uw;
        std::memcpy(here, row, uw);
        const uint8_t* below = y + 1 < h ? row + uw : nullptr;
        const uint32_t ny = 1u + (y > 0 ? 1u : 0u) + (below ? 1u : 0u);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t sum = here[x];
            if (y > 0) sum += above[x];
            if (below) sum += below[x];
            v[x] = static_cast<uint16_t>(sum);
        }
        if (w == 1) {
            row[0] = static_cast<uint8_t>(v[0] / ny);
        } else {
            row[0] = static_cast<uint8_t>((v[0] + v[1]) / (2 * ny));
            row[w - 1] = static_cast<uint8_t>((v[w - 2] + v[w - 1]) / (2 * ny));
            if (ny == 3) {
                for (int32_t x = 1; x + 1 < w; ++x) {  // 16-bit lanes: sums of at most 9 * 255
                    const uint16_t sum = static_cast<uint16_t>(v[x - 1] + v[x] + v[x + 1]);
                    row[x] = static_cast<uint8_t>(sum / uint16_t{9});
                }
            } else {
                for (int32_t x = 1; x + 1 < w; ++x)
                    row[x] = static_cast<uint8_t>(DivideSmall(uint32_t{v[x - 1]} + v[x] + v[x + 1], 3 * ny));
            }
        }
        uint8_t* t = above;
        above = here;
        here = t;
    }
}

}  // namespace quorvane

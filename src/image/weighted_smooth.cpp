// WeightedSmooth3x3: a light centre-weighted smoothing of the interior,
// (72 * centre + 7 * edge neighbours + 5 * corner neighbours) / 120, from the
// image as it was before the filter. The outermost rows and columns keep
// their values.
#include <cstring>

#include "image/preprocess.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

// Copies of the two original rows above the one being written, behind the image.
struct WeightedSmoothScratch {
    size_t rows[2], end;
    WeightedSmoothScratch(int32_t w, size_t begin) {
        const size_t uw = static_cast<size_t>(w);
        ScratchCarver c(begin);
        rows[0] = c.Take(uw);
        rows[1] = c.Take(uw);
        end = c.next;
    }
};

}  // namespace

size_t WeightedSmoothReach(int32_t w, int32_t h) {
    return ImageFits(w, h) ? WeightedSmoothScratch(w, static_cast<size_t>(w) * static_cast<size_t>(h)).end : kNoFit;
}

void WeightedSmooth3x3(ImagePlane grey, StepScratch scratch) {
    const int32_t w = grey.w, h = grey.h;
    if (w < 3 || h < 3 || !ImageFits(w, h)) return;  // nothing inside
    const WeightedSmoothScratch s(w, scratch.begin);
    if (!InsideArea(s.end)) return;  // no room
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* above = scratch.At<uint8_t>(s.rows[0]);
    uint8_t* here = scratch.At<uint8_t>(s.rows[1]);
    std::memcpy(above, image, uw);
    for (int32_t y = 1; y + 1 < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * uw;
        const uint8_t* below = row + uw;
        std::memcpy(here, row, uw);
        for (int32_t x = 1; x + 1 < w; ++x) {  // 16-bit lanes: sums of at most 120 * 255
            const uint16_t edges = static_cast<uint16_t>(above[x] + below[x] + here[x - 1] + here[x + 1]);
            const uint16_t corners = static_cast<uint16_t>(above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1]);
            const uint16_t sum = static_cast<uint16_t>(72 * here[x] + 7 * edges + 5 * corners);
            row[x] = static_cast<uint8_t>(sum / uint16_t{120});
        }
        uint8_t* t = above;
        above = here;
        here = t;
    }
}

}  // namespace quorvane

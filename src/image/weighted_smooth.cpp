// SPDX-License-Identifier: Apache-2.0
// WeightedSmooth3x3: a light centre-weighted smoothing of the interior,
// (72 * centre + 7 * edge neighbours + 5 * corner neighbours) / 120, from the
// image as it was before the filter. The outermost rows and columns keep
// their values. The rows are plain C++ (weighted_smooth_body.h), compiled as
// well for AVX2 (weighted_smooth_avx2.cpp).
#include "core/simd_dispatch.h"
#include "image/filter_forms.h"
#include "image/preprocess.h"
#include "image/weighted_smooth_body.h"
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

void WeightedSmoothPlain(ImagePlane grey, uint8_t* above, uint8_t* here) { WeightedSmoothRows(grey, above, here); }

struct WeightedSmoothForms {
    using Form = void (*)(ImagePlane, uint8_t*, uint8_t*);
    static constexpr Form plain = WeightedSmoothPlain;
    static constexpr Form sse2 = nullptr;  // the plain form is vectorised for the baseline
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(WeightedSmoothAvx2);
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
    SimdStep<WeightedSmoothForms>::Run(grey, scratch.At<uint8_t>(s.rows[0]), scratch.At<uint8_t>(s.rows[1]));
}

}  // namespace quorvane

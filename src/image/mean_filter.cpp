// SPDX-License-Identifier: Apache-2.0
// MeanFilter3x3: every pixel becomes the truncated mean of its 3 x 3
// neighbourhood clipped to the image (9 pixels inside, 6 on an edge, 4 in a
// corner), computed from the image as it was before the filter. The rows
// are plain C++ (mean_filter_body.h), compiled as well for AVX2
// (mean_filter_avx2.cpp); the form that runs is chosen once.
#include "core/simd_dispatch.h"
#include "image/filter_forms.h"
#include "image/mean_filter_body.h"
#include "image/preprocess.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

// Two copies of original rows and one row of 16-bit vertical sums, behind the image.
using MeanFilterScratch = RowsAndSumsScratch;

void MeanFilterPlain(ImagePlane grey, uint8_t* above, uint8_t* here, uint16_t* v) {
    MeanFilterRows(grey, above, here, v);
}

struct MeanFilterForms {
    using Form = void (*)(ImagePlane, uint8_t*, uint8_t*, uint16_t*);
    static constexpr Form plain = MeanFilterPlain;
    static constexpr Form sse2 = nullptr;  // the plain form is vectorised for the baseline
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(MeanFilterAvx2);
};

}  // namespace

size_t MeanFilterReach(int32_t w, int32_t h) {
    return ImageFits(w, h) ? MeanFilterScratch(w, static_cast<size_t>(w) * static_cast<size_t>(h)).end : kNoFit;
}

void MeanFilter3x3(ImagePlane grey, StepScratch scratch) {
    const int32_t w = grey.w, h = grey.h;
    if (!ImageFits(w, h)) return;
    const MeanFilterScratch s(w, scratch.begin);
    if (!InsideArea(s.end)) return;  // scratch would not fit: image left as it is
    // original rows y - 1 and y, vertical sums of the clipped column of 3
    SimdStep<MeanFilterForms>::Run(grey, scratch.At<uint8_t>(s.rows[0]), scratch.At<uint8_t>(s.rows[1]),
                                   scratch.At<uint16_t>(s.sums));
}

}  // namespace quorvane

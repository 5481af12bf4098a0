// SPDX-License-Identifier: Apache-2.0
// The block row of RefineOrientationField's SSE2 and AVX2 forms: the five
// binomial rows of the block row, then the gradient samples of kBlocks
// blocks at a time, with the kernels K of a form (CopyRow, BinomialRow,
// Gradients). Each form's file includes this header and instantiates
// VectorRefinementBlockRow; everything here has internal linkage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/orientation_refinement_forms.h"

namespace quorvane {
namespace {

// Rows of at least the form's width; returns the end of the blocks 1 ..
// end - 1 whose samples it wrote, as RefinementBlockRowPlain.
template <class K>
int32_t VectorRefinementBlockRow(const RefinementRow& row) {
    const int32_t w = row.w, r = row.r;
    const ptrdiff_t pw = w;
    for (int32_t dy = 0; dy <= 4; ++dy) {
        if ((dy == 0 && r == 0) || (dy == 4 && r == row.bh - 1)) continue;
        // Row 4r is the last row of the block row before.
        if (dy == 0)
            K::CopyRow(row.smoothed, row.smoothed + 4 * pw, static_cast<size_t>(w));
        else
            K::BinomialRow(row.image + static_cast<ptrdiff_t>(4 * r + dy) * pw, pw, w, row.vertical,
                           row.smoothed + dy * pw);
    }
    const uint8_t* mid = row.smoothed + 2 * pw;
    const uint8_t* rawMid = row.image + static_cast<ptrdiff_t>(4 * r + 2) * pw;
    const uint8_t* top = r == 0 ? rawMid - 2 * pw : mid - 2 * pw;
    const uint8_t* bottom = r == row.bh - 1 ? rawMid + 2 * pw : mid + 2 * pw;
    int32_t end = 1;
    for (; end + K::kBlocks <= row.bw - 1; end += K::kBlocks)
        K::Gradients(mid, pw, top, bottom, end, row.xx, row.yy, row.xy);
    return end;
}

}  // namespace
}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// RefineOrientationField: the orientation of every block measured again on
// the binary image, over a 7 x 7 block window, from gradient samples taken on
// a 3 x 3 binomial smoothing of the image. Background flags stay as they are.
#include <cstring>

#include "image/orientation_batch.h"
#include "image/orientation_refinement_forms.h"
#include "image/ridge_steps.h"
#include "image/step_scratch.h"
#include "image/tensor_window.h"

namespace quorvane {
namespace {

constexpr int32_t kRadius = 3;  // 7 x 7 block windows
constexpr int32_t kRing = 2 * kRadius + 2;

struct RefinementScratch {
    size_t xx, yy, xy, sumXX, sumYY, sumXY, vertical, smoothed, end;
    RefinementScratch(const BlockGrid& g, size_t begin) {
        const size_t bw = static_cast<size_t>(g.bw);
        ScratchCarver c(begin);
        vertical = c.Take(2 * static_cast<size_t>(g.w));      // vertical [1 2 1] sums of one row
        smoothed = c.Take(5 * static_cast<size_t>(g.w));      // rows 4i..4i+4 of binomial means
        xx = c.Take(kRing * bw * 2);
        yy = c.Take(kRing * bw * 2);
        xy = c.Take(kRing * bw * 2);
        sumXX = c.Take(ColumnSumsBytes(g.bw));
        sumYY = c.Take(ColumnSumsBytes(g.bw));
        sumXY = c.Take(ColumnSumsBytes(g.bw));
        end = c.next;
    }
};

}  // namespace

// The binomial means of rows 4r .. 4r + 4 (as the horizontal [1 2 1] of the
// vertical [1 2 1] sums; the first and last of these rows only where they
// have rows above and below); no block's samples.
int32_t RefinementBlockRowPlain(const RefinementRow& row) {
    const ptrdiff_t pw = row.w;
    for (int32_t dy = 0; dy <= 4; ++dy) {
        const int32_t y = 4 * row.r + dy;
        if ((dy == 0 && row.r == 0) || (dy == 4 && row.r == row.bh - 1)) continue;
        const uint8_t* mid = row.image + static_cast<ptrdiff_t>(y) * pw;
        for (int32_t x = 0; x < row.w; ++x)
            row.vertical[x] = static_cast<uint16_t>(mid[x - pw] + 2 * mid[x] + mid[x + pw]);
        uint8_t* b = row.smoothed + dy * pw;
        for (int32_t x = 1; x + 1 < row.w; ++x)
            b[x] = static_cast<uint8_t>((row.vertical[x - 1] + 2 * row.vertical[x] + row.vertical[x + 1] + 8) >> 4);
    }
    return 1;
}

namespace {

struct BlockRowForms {
    using Form = int32_t (*)(const RefinementRow&);
    static constexpr Form plain = RefinementBlockRowPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(RefinementBlockRowSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(RefinementBlockRowAvx2);
};

}  // namespace

size_t OrientationRefinementReach(int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    return HasBlockGrid(w, h) ? RefinementScratch(g, ExtractionLayout::For(g).scratch).end : kNoFit;
}

void RefineOrientationField(ConstImagePlane binary, OrientationMap orientation, StepScratch scratch) {
    const BlockGrid& g = orientation.grid;
    const int32_t w = binary.w;
    if (!IsBlockGridOf(g, w, binary.h)) return;
    const RefinementScratch s(g, scratch.begin);
    if (!InsideArea(s.end)) return;
    const int32_t bw = g.bw, bh = g.bh;
    const size_t ubw = static_cast<size_t>(bw);
    const ptrdiff_t pw = w;
    const uint8_t* image = binary.pixels;
    uint8_t* map = orientation.blocks;
    const TensorRing tensor{scratch.At<int16_t>(s.xx),
                            scratch.At<int16_t>(s.yy),
                            scratch.At<int16_t>(s.xy),
                            scratch.At<int32_t>(s.sumXX) + kColumnPad,
                            scratch.At<int32_t>(s.sumYY) + kColumnPad,
                            scratch.At<int32_t>(s.sumXY) + kColumnPad,
                            bw,
                            kRing};
    tensor.ClearSums();
    uint16_t* vertical = scratch.At<uint16_t>(s.vertical);
    uint8_t* smoothed = scratch.At<uint8_t>(s.smoothed);

    for (int32_t r = 0; r < bh + kRadius; ++r) {
        const int32_t old = r - 2 * kRadius - 1;
        if (r < bh) {
            const size_t k = tensor.Slot(r);
            // Binomial means (4 centre + 2 edge neighbours + corner neighbours
            // + 8) / 16 of rows 4r..4r+4, and the samples of the blocks
            // 1 .. vectorEnd - 1 that the vector forms take.
            const RefinementRow row{image, w, r, bh, bw, vertical, smoothed, tensor.xx + k, tensor.yy + k, tensor.xy + k};
            const int32_t vectorFirst = 1, vectorEnd = SimdStep<BlockRowForms>::Run(row);
            for (int32_t j = 0; j < bw; ++j) {
                if (j == vectorFirst) j = vectorEnd;
                if (j >= bw) break;
                const uint8_t* c = image + static_cast<ptrdiff_t>(4 * r + 2) * pw + 4 * j + 2;
                const uint8_t* b = smoothed + 2 * pw + 4 * j + 2;  // binomial mean at the centre
                auto Q = [&](int32_t dx, int32_t dy) { return static_cast<int32_t>(b[dy * pw + dx]); };
                // The outer samples of the first and last block row and column
                // use the raw pixel: their 3 x 3 neighbourhood may leave the image.
                const int32_t left = j == 0 ? c[-2] : Q(-2, 0);
                const int32_t right = j == bw - 1 ? c[2] : Q(2, 0);
                const int32_t top = r == 0 ? c[-2 * pw] : Q(0, -2);
                const int32_t bottom = r == bh - 1 ? c[2 * pw] : Q(0, 2);
                const int32_t ul = Q(-1, -1), ur = Q(1, -1), dl = Q(-1, 1), dr = Q(1, 1);
                const int32_t gx = RoundSixteenth(3 * (Q(1, 0) - Q(-1, 0)) + right - left + ur + dr - ul - dl);
                const int32_t gy = RoundSixteenth(3 * (Q(0, 1) - Q(0, -1)) + bottom - top + dl + dr - ul - ur);
                tensor.Put(k, j, gx, gy);
            }
        }
        tensor.Move(r < bh ? r : -1, old);
        const int32_t o = r - kRadius;
        if (o < 0) continue;
        uint8_t* out = map + static_cast<size_t>(o) * ubw;
        ForWindowChunks<kRadius>(tensor, [&](int32_t j0, int32_t n, const int32_t* sxx, const int32_t* syy,
                                             const int32_t* sxy) {
            uint8_t orientations[kWindowChunk];
            QuantizeOrientations(sxx, syy, sxy, n, orientations);
            for (int32_t k = 0; k < n; ++k)
                out[j0 + k] = static_cast<uint8_t>((out[j0 + k] & kBackgroundBit) | orientations[k]);
        });
    }
}

}  // namespace quorvane

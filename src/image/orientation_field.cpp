// SPDX-License-Identifier: Apache-2.0
// EstimateOrientationField: for every 4 x 4 block the ridge Orientation from
// the gradient tensor summed over its clipped 9 x 9 block window, and the
// foreground mask from a count of strong gradients, a coherence test whose
// threshold follows the image's contrast, and a 9 x 9 majority vote.
//
// One gradient sample a block, on contrast-stretched grey levels. The window
// sums run down the block rows as 32-bit column sums over a ring of sample
// rows, with running sums along each row.
#include <cstring>

#include "image/orientation_batch.h"
#include "image/orientation_field_forms.h"
#include "image/ridge_steps.h"
#include "image/step_scratch.h"
#include "image/tensor_window.h"

namespace quorvane {
namespace {

constexpr int32_t kRadius = 4;  // 9 x 9 block windows
constexpr int32_t kRing = 2 * kRadius + 2;
constexpr int32_t kVoteNeeded = 40;     // foreground blocks must be more than this

struct OrientationScratch {
    size_t xx, yy, xy, strong;          // kRing rows of bw samples each
    size_t sumXX, sumYY, sumXY, sumStrong;  // bw column sums each, with their pads
    size_t end;
    OrientationScratch(const BlockGrid& g, size_t begin) {
        const size_t bw = static_cast<size_t>(g.bw);
        ScratchCarver c(begin);
        xx = c.Take(kRing * bw * 2);
        yy = c.Take(kRing * bw * 2);
        xy = c.Take(kRing * bw * 2);
        strong = c.Take(kRing * bw * 2);
        sumXX = c.Take(ColumnSumsBytes(g.bw));
        sumYY = c.Take(ColumnSumsBytes(g.bw));
        sumXY = c.Take(ColumnSumsBytes(g.bw));
        sumStrong = c.Take(ColumnSumsBytes(g.bw));
        end = c.next;
    }
};

// Counts the levels of n pixels into four interleaved histograms (runs of
// equal levels would otherwise wait on the same counter).
inline void Count(const uint8_t* p, int32_t n, uint32_t (*part)[256]) {
    int32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        ++part[0][p[x]];
        ++part[1][p[x + 1]];
        ++part[2][p[x + 2]];
        ++part[3][p[x + 3]];
    }
    for (; x < n; ++x) ++part[0][p[x]];
}

// Whole-image and central-region histograms in one pass.
void Histograms(const uint8_t* image, int32_t w, int32_t h, uint32_t whole[256], uint32_t central[256]) {
    const bool hasCentre = w > 160 && h > 160;
    uint32_t border[4][256] = {}, inner[4][256] = {};
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(w);
        if (!hasCentre) {
            Count(row, w, inner);
        } else if (y < 42 || y > h - 43) {
            Count(row, w, border);
        } else {
            Count(row, 42, border);
            Count(row + 42, w - 84, inner);
            Count(row + w - 42, 42, border);
        }
    }
    for (int32_t g = 0; g < 256; ++g) {
        central[g] = inner[0][g] + inner[1][g] + inner[2][g] + inner[3][g];
        whole[g] = central[g] + border[0][g] + border[1][g] + border[2][g] + border[3][g];
    }
}

}  // namespace

void SampleBlocksPlain(const SampleRow& row, int32_t first) {
    const int32_t w = row.w;
    for (int32_t j = first; j < row.bw; ++j) {
        const uint8_t* p = row.centre + 4 * j;
        auto Q = [&](int32_t dx, int32_t dy) {
            return static_cast<int32_t>(row.table[p[static_cast<ptrdiff_t>(dy) * w + dx]]);
        };
        const int32_t gx = RoundSixteenth(3 * (Q(1, 0) - Q(-1, 0)) + Q(2, 0) - Q(-2, 0) + Q(1, -1) + Q(1, 1) -
                                          Q(-1, -1) - Q(-1, 1));
        const int32_t gy = RoundSixteenth(3 * (Q(0, 1) - Q(0, -1)) + Q(0, 2) - Q(0, -2) + Q(-1, 1) + Q(1, 1) -
                                          Q(-1, -1) - Q(1, -1));
        row.xx[j] = static_cast<int16_t>(gx * gx);
        row.yy[j] = static_cast<int16_t>(gy * gy);
        row.xy[j] = static_cast<int16_t>(gx * gy);
        row.strong[j] = gx * gx + gy * gy > kStrongGradient ? 1 : 0;
    }
}

// The coherence V is the squared coherence scaled by 16384; it is computed in
// 64 bits, where 32-bit products of large sums overflow.
void MarkBlocksPlain(const MarkedBlocks& b, uint8_t* out) {
    for (int32_t k = 0; k < b.n; ++k) {
        const int32_t sxx = b.sxx[k], syy = b.syy[k], sxy = b.sxy[k];
        uint8_t byte = static_cast<uint8_t>(b.orientations[k] | (b.strong[k] >= kStrongNeeded ? 0 : kBackgroundBit));
        const int64_t e = (sxx + 8) / 16, f = (syy + 8) / 16, gsum = e + f;
        const int64_t hh = ((sxy < 0 ? -int64_t{sxy} : int64_t{sxy}) + 4) / 8;
        const int64_t q = gsum * gsum / 16384;  // V = ((E - F)^2 + H^2) / q
        if (gsum >= 50 && q >= 1) {
            // floor(numerator / q) < T exactly when numerator < T * q.
            const int64_t numerator = (e - f) * (e - f) + hh * hh;
            if (numerator < b.threshold * q) byte |= kBackgroundBit;
        }
        out[k] = byte;
    }
}

namespace {

void SampleBlocksOfRow(const SampleRow& row) { SampleBlocksPlain(row, 0); }

struct SampleForms {
    using Form = void (*)(const SampleRow&);
    static constexpr Form plain = SampleBlocksOfRow;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(SampleBlocksAvx2);
};

struct MarkForms {
    using Form = void (*)(const MarkedBlocks&, uint8_t*);
    static constexpr Form plain = MarkBlocksPlain;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(MarkBlocksAvx2);
};

}  // namespace

void SampleBlocks(const SampleRow& row) { SimdStep<SampleForms>::Run(row); }

void MarkBlocks(const MarkedBlocks& blocks, uint8_t* out) { SimdStep<MarkForms>::Run(blocks, out); }

size_t OrientationFieldReach(int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    return HasBlockGrid(w, h) ? OrientationScratch(g, ExtractionLayout::For(g).scratch).end : kNoFit;
}

void EstimateOrientationField(ConstImagePlane grey, OrientationMap orientation, StepScratch scratch) {
    const BlockGrid& g = orientation.grid;
    const int32_t w = grey.w, h = grey.h;
    if (!IsBlockGridOf(g, w, h)) return;
    const OrientationScratch s(g, scratch.begin);
    if (!InsideArea(s.end)) return;
    const int32_t bw = g.bw, bh = g.bh;
    const size_t ubw = static_cast<size_t>(bw);
    const uint8_t* image = grey.pixels;
    uint8_t* map = orientation.blocks;

    uint32_t whole[256], central[256];
    Histograms(image, w, h, whole, central);
    const int32_t threshold = CoherenceThreshold(whole);
    uint8_t table[256];
    ContrastTableFromHistogram(central, table);
    int32_t wideTable[256];
    for (int32_t v = 0; v < 256; ++v) wideTable[v] = table[v];

    int32_t* const columns[4] = {scratch.At<int32_t>(s.sumXX) + kColumnPad, scratch.At<int32_t>(s.sumYY) + kColumnPad,
                                 scratch.At<int32_t>(s.sumXY) + kColumnPad,
                                 scratch.At<int32_t>(s.sumStrong) + kColumnPad};
    const TensorRing tensor{scratch.At<int16_t>(s.xx), scratch.At<int16_t>(s.yy), scratch.At<int16_t>(s.xy),
                            columns[0],                columns[1],                columns[2],
                            bw,                        kRing};
    int16_t* ringStrong = scratch.At<int16_t>(s.strong);
    int32_t* sumStrong = columns[3];
    tensor.ClearSums();
    std::memset(sumStrong - kColumnPad, 0, ColumnSumsBytes(bw));
    const size_t uw = static_cast<size_t>(w);
    // The ring rows of block row r in the four channels (gx², gy², gx·gy, strong).
    auto Rows = [&](int32_t r, const int16_t** rows) {
        const size_t k = tensor.Slot(r);
        rows[0] = tensor.xx + k, rows[1] = tensor.yy + k, rows[2] = tensor.xy + k, rows[3] = ringStrong + k;
    };

    // Pass 1: samples, strength mask, orientation and coherence. Output row
    // o = r - 4 is written once sample rows o-4..o+4 are in the column sums.
    for (int32_t r = 0; r < bh + kRadius; ++r) {
        const int32_t old = r - 2 * kRadius - 1;
        const int16_t* enter[4] = {nullptr, nullptr, nullptr, nullptr};
        const int16_t* leave[4] = {nullptr, nullptr, nullptr, nullptr};
        if (old >= 0) Rows(old, leave);
        if (r < bh) {
            const size_t k = tensor.Slot(r);
            SampleBlocks(SampleRow{image + static_cast<size_t>(4 * r + 2) * uw + 2, w, bw, table, wideTable,
                                   tensor.xx + k, tensor.yy + k, tensor.xy + k, ringStrong + k});
            Rows(r, enter);
        }
        MoveColumnSums(columns, enter, leave, 4, bw);
        const int32_t o = r - kRadius;
        if (o < 0) continue;
        uint8_t* out = map + static_cast<size_t>(o) * ubw;
        int32_t xx[kWindowChunk], yy[kWindowChunk], xy[kWindowChunk], strong[kWindowChunk];
        int32_t* const sums[4] = {xx, yy, xy, strong};
        for (int32_t j0 = 0; j0 < bw; j0 += kWindowChunk) {
            const int32_t n = bw - j0 < kWindowChunk ? bw - j0 : kWindowChunk;
            WindowSums(columns, 4, kRadius, j0, n, sums);
            uint8_t orientations[kWindowChunk];
            QuantizeOrientations(xx, yy, xy, n, orientations);
            MarkBlocks(MarkedBlocks{xx, yy, xy, strong, orientations, n, threshold}, out + j0);
        }
    }

    // Pass 2: majority vote over the mask as it stood before the vote. The
    // ring keeps the pre-vote flags of the rows still inside some window.
    int16_t* ringFore = ringStrong;
    int32_t* const sumFore[1] = {sumStrong};
    std::memset(sumStrong - kColumnPad, 0, ColumnSumsBytes(bw));
    for (int32_t r = 0; r < bh + kRadius; ++r) {
        const int32_t old = r - 2 * kRadius - 1;
        const int16_t* enter[1] = {nullptr};
        const int16_t* leave[1] = {nullptr};
        if (old >= 0) leave[0] = ringFore + tensor.Slot(old);
        if (r < bh) {
            int16_t* fore = ringFore + tensor.Slot(r);
            const uint8_t* in = map + static_cast<size_t>(r) * ubw;
            for (int32_t j = 0; j < bw; ++j) fore[j] = (in[j] & kBackgroundBit) ? 0 : 1;
            enter[0] = fore;
        }
        MoveColumnSums(sumFore, enter, leave, 1, bw);
        const int32_t o = r - kRadius;
        if (o < 0) continue;
        uint8_t* out = map + static_cast<size_t>(o) * ubw;
        int32_t votes[kWindowChunk];
        int32_t* const sums[1] = {votes};
        for (int32_t j0 = 0; j0 < bw; j0 += kWindowChunk) {
            const int32_t n = bw - j0 < kWindowChunk ? bw - j0 : kWindowChunk;
            WindowSums(sumFore, 1, kRadius, j0, n, sums);
            for (int32_t k = 0; k < n; ++k) {
                uint8_t& b = out[j0 + k];
                b = static_cast<uint8_t>((b & kOrientationBits) | (votes[k] > kVoteNeeded ? 0 : kBackgroundBit));
            }
        }
    }
}

}  // namespace quorvane

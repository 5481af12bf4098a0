// SmoothAlongRidges: every pixel of a block becomes the weighted mean of the
// line of up to 11 pixels laid along the block's Orientation (RidgeTapTable),
// computed from the image as it was before the step. Tap pixels outside the
// image are left out of the sum and of the divisor.
//
// Results of block row i wait in one of three bands and are written back when
// block row i + 3 is about to be filtered: taps reach 5 rows, so no tap ever
// reads a filtered pixel. Blocks whose taps all lie inside the image skip the
// bounds tests; their divisor is 256.
#include <cstring>

#include "image/ridge_steps.h"
#include "image/small_division.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr int32_t kBands = 3;
constexpr int32_t kReach = 5;  // largest |dx| or |dy| of a tap

struct SmoothingScratch {
    size_t bands, end;  // kBands bands of 4 rows x 4 * bw filtered pixels
    explicit SmoothingScratch(const BlockGrid& g) {
        ScratchCarver c(ExtractionLayout::For(g).scratch);
        bands = c.Take(static_cast<size_t>(kBands) * 16 * static_cast<size_t>(g.bw));
        end = c.next;
    }
};

inline const RidgeTapRow& TapsOf(uint8_t mapByte) {
    int32_t o = mapByte & kOrientationBits;
    if (o >= 120) o -= 120;  // never produced by the orientation steps; kept inside the table
    return RidgeTapTable[static_cast<size_t>(o)];
}

// A block whose every tap pixel lies inside the image: sums of at most
// 255 * 256 = 65280, divided by 256.
void FilterInteriorBlock(const uint8_t* image, int32_t w, int32_t x0, int32_t y0, const RidgeTapRow& row,
                         uint8_t* out, int32_t outStride) {
    ptrdiff_t offsets[kMaxRidgeTaps];
    uint32_t weights[kMaxRidgeTaps];
    for (int32_t k = 0; k < kMaxRidgeTaps; ++k) {
        const bool used = k < row.count;
        offsets[k] = used ? static_cast<ptrdiff_t>(row.taps[k].dy) * w + row.taps[k].dx : 0;
        weights[k] = used ? row.taps[k].weight : 0;
    }
    const uint32_t centre = row.centre;
    for (int32_t r = 0; r < 4; ++r) {
        const uint8_t* p = image + static_cast<ptrdiff_t>(y0 + r) * w + x0;
        uint32_t acc[4];
        for (int32_t c = 0; c < 4; ++c) acc[c] = centre * p[c];
        for (int32_t k = 0; k < kMaxRidgeTaps; ++k) {
            const uint8_t* a = p + offsets[k];
            const uint8_t* b = p - offsets[k];
            for (int32_t c = 0; c < 4; ++c) acc[c] += weights[k] * (uint32_t{a[c]} + b[c]);
        }
        for (int32_t c = 0; c < 4; ++c) out[r * outStride + c] = static_cast<uint8_t>(acc[c] >> 8);
    }
}

// A block near the border: taps outside the image drop out of both sums.
void FilterBorderBlock(const uint8_t* image, int32_t w, int32_t h, int32_t x0, int32_t y0, const RidgeTapRow& row,
                       uint8_t* out, int32_t outStride) {
    for (int32_t r = 0; r < 4; ++r) {
        const int32_t y = y0 + r;
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t x = x0 + c;
            uint32_t sum = uint32_t{row.centre} * image[static_cast<ptrdiff_t>(y) * w + x];
            uint32_t div = row.centre;
            for (int32_t k = 0; k < row.count; ++k) {
                const RidgeTap& t = row.taps[k];
                const int32_t xs[2] = {x + t.dx, x - t.dx}, ys[2] = {y + t.dy, y - t.dy};
                for (int32_t side = 0; side < 2; ++side) {
                    if (xs[side] < 0 || xs[side] >= w || ys[side] < 0 || ys[side] >= h) continue;
                    sum += uint32_t{t.weight} * image[static_cast<ptrdiff_t>(ys[side]) * w + xs[side]];
                    div += t.weight;
                }
            }
            out[r * outStride + c] = static_cast<uint8_t>(DivideSmall(sum, div));
        }
    }
}

}  // namespace

size_t RidgeSmoothingReach(int32_t w, int32_t h) {
    return HasBlockGrid(w, h) ? SmoothingScratch(MakeBlockGrid(w, h)).end : kNoFit;
}

void SmoothAlongRidges(WorkArea& work, int32_t w, int32_t h) {
    if (!Reaches(RidgeSmoothingReach(w, h))) return;
    const BlockGrid g = MakeBlockGrid(w, h);
    const SmoothingScratch s(g);
    const int32_t bw = g.bw, bh = g.bh;
    const int32_t stride = 4 * bw;  // one band row: the filtered columns 1..4 * bw
    uint8_t* image = work.bytes;
    const uint8_t* map = work.At<uint8_t>(ExtractionLayout::For(g).orientation);
    uint8_t* bands = work.At<uint8_t>(s.bands);
    auto Band = [&](int32_t i) { return bands + static_cast<ptrdiff_t>(i % kBands) * 4 * stride; };
    auto WriteBack = [&](int32_t i) {
        const uint8_t* band = Band(i);
        for (int32_t r = 0; r < 4; ++r)
            std::memcpy(image + static_cast<ptrdiff_t>(4 * i + 1 + r) * w + 1, band + r * stride,
                        static_cast<size_t>(stride));
    };

    for (int32_t i = 0; i < bh; ++i) {
        if (i >= kBands) WriteBack(i - kBands);
        uint8_t* band = Band(i);
        const int32_t y0 = 4 * i + 1;
        const bool rowsInside = y0 - kReach >= 0 && y0 + 3 + kReach <= h - 1;
        for (int32_t j = 0; j < bw; ++j) {
            const int32_t x0 = 4 * j + 1;
            const RidgeTapRow& row = TapsOf(map[static_cast<ptrdiff_t>(i) * bw + j]);
            if (rowsInside && x0 - kReach >= 0 && x0 + 3 + kReach <= w - 1)
                FilterInteriorBlock(image, w, x0, y0, row, band + 4 * j, stride);
            else
                FilterBorderBlock(image, w, h, x0, y0, row, band + 4 * j, stride);
        }
    }
    for (int32_t i = bh - kBands < 0 ? 0 : bh - kBands; i < bh; ++i) WriteBack(i);
}

}  // namespace quorvane

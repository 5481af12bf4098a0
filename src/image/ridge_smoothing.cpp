// SPDX-License-Identifier: Apache-2.0
// SmoothAlongRidges: every pixel of a block becomes the weighted mean of the
// line of up to 11 pixels laid along the block's Orientation (RidgeTapTable),
// computed from the image as it was before the step. Tap pixels outside the
// image are left out of the sum and of the divisor.
//
// Results of block row i wait in one of three bands and are written back when
// block row i + 3 is about to be filtered: taps reach 5 rows, so no tap ever
// reads a filtered pixel. The rows a block row reads are kept widened to 16
// bits with a zero margin, so that every block is summed the same way; blocks
// whose taps all lie inside the image divide by 256. The SSE2 form keeps the
// rows in pairs instead (ridge_smoothing_sse2.cpp), the AVX2 form in fours
// (ridge_smoothing_avx2.cpp); both give the same bytes, and the one that runs
// is chosen once (core/simd_dispatch.h).
#include <cstring>

#include "core/simd.h"
#include "core/small_division.h"
#include "image/ridge_steps.h"
#include "image/ridge_smoothing_parts.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

using namespace smoothing;

// Four adjacent 16-bit pixels as the four 16-bit lanes of one word.
inline uint64_t Load4(const uint16_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The weighted sums of the four rows of a block at p (rows wide apart): the
// four pixels of a row are summed side by side in the four 16-bit lanes of a
// 64-bit word. No lane can carry into the next: every partial sum is at most
// the full one, 255 * 256 = 65280.
inline void BlockSums(const uint16_t* p, ptrdiff_t wide, const ptrdiff_t* offsets, const uint64_t* weights,
                      uint64_t centre, uint64_t acc[4]) {
    const uint16_t* r0 = p;
    const uint16_t* r1 = p + wide;
    const uint16_t* r2 = p + 2 * wide;
    const uint16_t* r3 = p + 3 * wide;
    uint64_t a0 = centre * Load4(r0), a1 = centre * Load4(r1), a2 = centre * Load4(r2), a3 = centre * Load4(r3);
    for (int32_t k = 0; k < kMaxRidgeTaps; ++k) {
        const ptrdiff_t d = offsets[k];
        const uint64_t wk = weights[k];
        a0 += wk * (Load4(r0 + d) + Load4(r0 - d));
        a1 += wk * (Load4(r1 + d) + Load4(r1 - d));
        a2 += wk * (Load4(r2 + d) + Load4(r2 - d));
        a3 += wk * (Load4(r3 + d) + Load4(r3 - d));
    }
    acc[0] = a0;
    acc[1] = a1;
    acc[2] = a2;
    acc[3] = a3;
}

}  // namespace

size_t RidgeSmoothingReach(int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    return HasBlockGrid(w, h) ? SmoothingScratch(g, ExtractionLayout::For(g).scratch).end : kNoFit;
}

void smoothing::SmoothAlongRidgesPlain(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch,
                                       const SmoothingScratch& s) {
    const BlockGrid& g = orientation.grid;
    const int32_t w = grey.w, h = grey.h;
    const int32_t bw = g.bw, bh = g.bh;
    const int32_t stride = 4 * bw;  // one band row: the filtered columns 1..4 * bw
    const ptrdiff_t wide = static_cast<ptrdiff_t>(w) + 2 * kReach;  // a widened row
    uint8_t* image = grey.pixels;
    const uint8_t* map = orientation.blocks;
    uint8_t* bands = scratch.At<uint8_t>(s.bands);
    uint16_t* window = scratch.At<uint16_t>(s.rows);
    uint16_t* inside = scratch.At<uint16_t>(s.inside);
    auto Band = [&](int32_t i) { return bands + static_cast<ptrdiff_t>(i % kBands) * 4 * stride; };
    auto WriteBack = [&](int32_t i) {
        const uint8_t* band = Band(i);
        for (int32_t r = 0; r < 4; ++r)
            std::memcpy(image + static_cast<ptrdiff_t>(4 * i + 1 + r) * w + 1, band + r * stride,
                        static_cast<size_t>(stride));
    };
    // Tap offsets and weights of every orientation for this width (unused taps: 0).
    ptrdiff_t offsets[120][kMaxRidgeTaps];
    uint64_t weights[120][kMaxRidgeTaps];
    for (int32_t o = 0; o < 120; ++o) {
        const RidgeTapRow& row = RidgeTapTable[static_cast<size_t>(o)];
        for (int32_t k = 0; k < kMaxRidgeTaps; ++k) {
            const bool used = k < row.count;
            offsets[o][k] = used ? static_cast<ptrdiff_t>(row.taps[k].dy) * wide + row.taps[k].dx : 0;
            weights[o][k] = used ? row.taps[k].weight : 0;
        }
    }

    std::memset(window, 0, static_cast<size_t>(kWindowRows * wide) * 2);
    int32_t insideFirst = 1, insideLast = -1;  // rows of the window marked inside, relative to its top
    for (int32_t i = 0; i < bh; ++i) {
        if (i >= kBands) WriteBack(i - kBands);
        uint8_t* band = Band(i);
        const int32_t y0 = 4 * i + 1, top = y0 - kReach;
        // Rows top..top+13 widened (rows outside the image stay 0; the
        // margins of 5 columns on either side are never written).
        for (int32_t r = 0; r < kWindowRows; ++r) {
            const int32_t y = top + r;
            uint16_t* dst = window + r * wide + kReach;
            if (y < 0 || y >= h) {
                std::memset(dst, 0, static_cast<size_t>(w) * 2);
                continue;
            }
            const uint8_t* src = image + static_cast<ptrdiff_t>(y) * w;
            for (int32_t x = 0; x < w; ++x) dst[x] = src[x];
        }
        // The inside lanes of the window's rows, rebuilt when its rows meet the image edge differently.
        const int32_t first = top < 0 ? -top : 0;
        const int32_t last = top + kWindowRows - 1 > h - 1 ? h - 1 - top : kWindowRows - 1;
        const bool rowsInside = first == 0 && last == kWindowRows - 1;
        if (first != insideFirst || last != insideLast) {
            insideFirst = first;
            insideLast = last;
            std::memset(inside, 0, static_cast<size_t>(kWindowRows * wide) * 2);
            for (int32_t r = first; r <= last; ++r) {
                uint16_t* lane = inside + r * wide + kReach;
                for (int32_t x = 0; x < w; ++x) lane[x] = 1;
            }
        }
        for (int32_t j = 0; j < bw; ++j) {
            const int32_t x0 = 4 * j + 1;
            const int32_t o = OrientationOf(map[static_cast<ptrdiff_t>(i) * bw + j]);
            const RidgeTapRow& row = RidgeTapTable[static_cast<size_t>(o)];
            const ptrdiff_t at = static_cast<ptrdiff_t>(kReach) * wide + kReach + x0;  // pixel (x0, y0)
            uint8_t* out = band + 4 * j;
            uint64_t sums[4];
            BlockSums(window + at, wide, offsets[o], weights[o], row.centre, sums);
            if (rowsInside && x0 - kReach >= 0 && x0 + 3 + kReach <= w - 1) {
                // Every tap inside: the divisor is 256. The high byte of
                // each lane is its result; the four are packed into 4 bytes.
                for (int32_t r = 0; r < 4; ++r) {
                    const uint64_t v = (sums[r] >> 8) & 0x00FF00FF00FF00FFull;
                    const uint64_t u = v | (v >> 8);
                    const uint32_t packed = static_cast<uint32_t>((u & 0xFFFFu) | ((u >> 16) & 0xFFFF0000u));
                    std::memcpy(out + r * stride, &packed, 4);
                }
            } else {
                // Near the border: pixels outside read 0, and the same line
                // over the inside lanes gives each pixel's divisor.
                uint64_t divs[4];
                BlockSums(inside + at, wide, offsets[o], weights[o], row.centre, divs);
                for (int32_t r = 0; r < 4; ++r) {
                    uint16_t lanes[4], d[4];
                    std::memcpy(lanes, &sums[r], sizeof lanes);
                    std::memcpy(d, &divs[r], sizeof d);
                    for (int32_t c = 0; c < 4; ++c)
                        out[r * stride + c] = static_cast<uint8_t>(DivideSmall(lanes[c], d[c]));
                }
            }
        }
    }
    for (int32_t i = bh - kBands < 0 ? 0 : bh - kBands; i < bh; ++i) WriteBack(i);
}

namespace {

struct SmoothingForms {
    using Form = void (*)(ImagePlane, ConstOrientationMap, StepScratch, const SmoothingScratch&);
    static constexpr Form plain = SmoothAlongRidgesPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(SmoothAlongRidgesSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(SmoothAlongRidgesAvx2);
};

}  // namespace

void SmoothAlongRidges(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch) {
    const BlockGrid& g = orientation.grid;
    if (!IsBlockGridOf(g, grey.w, grey.h)) return;
    const SmoothingScratch s(g, scratch.begin);
    if (!InsideArea(s.end)) return;
    SimdStep<SmoothingForms>::Run(grey, orientation, scratch, s);
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The pieces of NormalizeLocalContrast that its plain form (local_contrast.cpp)
// and its SSE2 and AVX2 forms (local_contrast_sse2.cpp, _avx2.cpp) share: the window, the scratch
// behind the image, the stretch quotient and the window means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/simd_dispatch.h"
#include "core/small_division.h"
#include "image/extraction_planes.h"
#include "image/step_scratch.h"

namespace quorvane::contrast {

inline constexpr int32_t kRadius = 4;  // 9 x 9 windows
inline constexpr int32_t kRing = 9;

// Behind the image: rings of mean and deviation rows, the original of the last
// row written, the two rows of column sums, and two rows of temporaries.
struct ContrastScratch {
    size_t means, deviations, saved, pixelSums, deviationSums, boxes, spreads, end;
    ContrastScratch(int32_t w, size_t begin) {
        const size_t uw = static_cast<size_t>(w);
        ScratchCarver c(begin);
        means = c.Take(kRing * uw);
        deviations = c.Take(kRing * uw);
        saved = c.Take(uw);
        pixelSums = c.Take(2 * uw);
        deviationSums = c.Take(2 * uw);
        boxes = c.Take(2 * uw);
        spreads = c.Take(uw);
        end = c.next;
    }
};

// floor(255 u / d) for u < d <= 255 by restoring division on 16-bit values
// (the quotient has 8 bits), so that a row of them vectorises; any other u
// gives some value that the caller does not use.
constexpr uint16_t StretchQuotient(uint16_t u, uint16_t d) {
    uint16_t r = static_cast<uint16_t>(u * 255u), q = 0;
    for (int b = 7; b >= 0; --b) {
        const uint16_t t = static_cast<uint16_t>(d << b);
        const bool ge = r >= t;
        r = static_cast<uint16_t>(r - (ge ? t : 0));
        q = static_cast<uint16_t>(q | (ge ? 1u << b : 0u));
    }
    return q;
}

// Number of positions of the window [i - 4, i + 4] inside [0, n).
inline uint32_t Span(int32_t i, int32_t n) {
    const int32_t lo = i - kRadius < 0 ? 0 : i - kRadius;
    const int32_t hi = i + kRadius > n - 1 ? n - 1 : i + kRadius;
    return static_cast<uint32_t>(hi - lo + 1);
}

// out[x] = (sum of cols[x - 4 .. x + 4], clipped) / (ny * clipped width).
inline void WindowMeans(const uint16_t* cols, int32_t w, uint32_t ny, uint16_t* box, uint8_t* out) {
    // Columns with a whole window, then the (at most eight) clipped ones.
    const int32_t inner0 = kRadius < w ? kRadius : w;
    const int32_t inner1 = w - kRadius > inner0 ? w - kRadius : inner0;
    for (int32_t x = inner0; x < inner1; ++x)
        box[x] = static_cast<uint16_t>(cols[x - 4] + cols[x - 3] + cols[x - 2] + cols[x - 1] + cols[x] + cols[x + 1] +
                                       cols[x + 2] + cols[x + 3] + cols[x + 4]);
    if (ny == 9) {
        for (int32_t x = inner0; x < inner1; ++x) out[x] = static_cast<uint8_t>(box[x] / 81u);
    } else {
        for (int32_t x = inner0; x < inner1; ++x) out[x] = static_cast<uint8_t>(DivideSmall(box[x], ny * 9));
    }
    auto Clipped = [&](int32_t x) {
        uint32_t sum = 0;
        for (int32_t k = x - kRadius; k <= x + kRadius; ++k)
            if (k >= 0 && k < w) sum += cols[k];
        out[x] = static_cast<uint8_t>(DivideSmall(sum, ny * Span(x, w)));
    };
    for (int32_t x = 0; x < inner0; ++x) Clipped(x);
    for (int32_t x = inner1; x < w; ++x) Clipped(x);
}

namespace {

// The pass of the SSE2 and AVX2 forms, the plain form's pass with the
// kernels K (MoveColumnSums, WindowMeans, Deviations, StretchRow) of a form:
// the means four rows ahead of the deviations. The original of output row o
// leaves the column sums as soon as the row is stretched (StretchRow), which
// is where the plain form takes it from `saved`. Instantiated only in the
// files of those forms (internal linkage).
template <class K>
void VectorContrastPass(ImagePlane grey, StepScratch scratch, const ContrastScratch& s) {
    const int32_t w = grey.w, h = grey.h;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* means = scratch.At<uint8_t>(s.means);
    uint8_t* devs = scratch.At<uint8_t>(s.deviations);
    uint16_t* pixelSums = scratch.At<uint16_t>(s.pixelSums);
    uint16_t* devSums = scratch.At<uint16_t>(s.deviationSums);
    uint16_t* box = scratch.At<uint16_t>(s.boxes);
    uint8_t* spread = scratch.At<uint8_t>(s.spreads);
    auto Row = [&](int32_t y) { return image + static_cast<size_t>(y) * uw; };
    auto Ring = [&](uint8_t* ring, int32_t y) { return ring + static_cast<size_t>(y % kRing) * uw; };

    std::memset(pixelSums, 0, 2 * uw);
    std::memset(devSums, 0, 2 * uw);
    for (int32_t y = 0; y < kRadius && y < h; ++y) K::MoveColumnSums(pixelSums, Row(y), nullptr, w);

    for (int32_t t = 0; t < h + kRadius; ++t) {
        const int32_t leaving = t - 2 * kRadius - 1;  // the deviation row that leaves the window
        if (t < h) {
            if (t + kRadius < h) K::MoveColumnSums(pixelSums, Row(t + kRadius), nullptr, w);
            uint8_t* m = Ring(means, t);
            K::WindowMeans(pixelSums, w, Span(t, h), box, m);
            uint8_t* d = Ring(devs, t);  // the ring row of `leaving`, when there is one
            K::Deviations(Row(t), m, leaving >= 0 ? d : nullptr, d, devSums, w);
        } else if (leaving >= 0 && leaving < h) {
            K::MoveColumnSums(devSums, nullptr, Ring(devs, leaving), w);
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        K::WindowMeans(devSums, w, Span(o, h), box, spread);
        K::StretchRow(Row(o), Ring(means, o), spread, pixelSums, w);
    }
}

}  // namespace

// The plain form, the reference of the others.
void NormalizeLocalContrastPlain(ImagePlane grey, StepScratch scratch, const ContrastScratch& s);
#if QUORVANE_HAVE_SSE2_PATH
// The SSE2 form; the plain form for rows of fewer than 16 pixels.
void NormalizeLocalContrastSse2(ImagePlane grey, StepScratch scratch, const ContrastScratch& s);
#endif
#if QUORVANE_HAVE_AVX2_PATH
// The AVX2 form; the SSE2 form for rows of fewer than 32 pixels.
void NormalizeLocalContrastAvx2(ImagePlane grey, StepScratch scratch, const ContrastScratch& s);
#endif

}  // namespace quorvane::contrast

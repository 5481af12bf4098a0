// SPDX-License-Identifier: Apache-2.0
// The pieces of NormalizeLocalContrast that its plain form (local_contrast.cpp)
// and its SSE2 and AVX2 forms (local_contrast_sse2.cpp, _avx2.cpp) share: the window, the scratch
// behind the image, the stretch quotient and the window means.
#pragma once

#include <cstddef>
#include <cstdint>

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

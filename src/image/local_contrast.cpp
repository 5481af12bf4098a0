// SPDX-License-Identifier: Apache-2.0
// NormalizeLocalContrast: stretches every pixel between lo = m - s and
// hi = m + s, where m is the mean of its clipped 9 x 9 window and s the mean,
// over the same window, of each pixel's absolute deviation from its own
// window mean. One pass down the rows: the means run four rows ahead of the
// deviations, and both sums are running column sums with a sliding row.
// Rows are worked in 16-bit lanes so that the compiler can vectorise them;
// with SSE2 the rows run through the explicit vector form
// (local_contrast_sse2.cpp), which gives the same bytes.
#include <cstring>

#include "core/simd.h"
#include "image/local_contrast_parts.h"
#include "image/preprocess.h"

namespace quorvane {

using namespace contrast;

namespace {

// Images whose w * (h + min(h, 9) + 13) exceeds this are left unchanged.
constexpr int64_t kContrastSizeLimit = 102400;

bool ContrastSizeAccepted(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    const int64_t extra = (h < 9 ? h : 9) + 13;
    return static_cast<int64_t>(w) * (static_cast<int64_t>(h) + extra) <= kContrastSizeLimit;
}

// Checked where the compiler's constant evaluation allows the 32,640 cases
// (clang stops at its step limit; every gcc build checks them).
#if !defined(__clang__)
constexpr bool StretchIsExact() {
    for (uint16_t d = 1; d < 256; ++d)
        for (uint16_t u = 0; u < d; ++u)
            if (StretchQuotient(u, d) != 255 * u / d) return false;
    return true;
}
static_assert(StretchIsExact(), "the stretch quotient must equal the division");
#endif

}  // namespace

size_t LocalContrastReach(int32_t w, int32_t h) {
    return ImageFits(w, h) ? ContrastScratch(w, static_cast<size_t>(w) * static_cast<size_t>(h)).end : kNoFit;
}

// The plain form: the reference of the step.
void contrast::NormalizeLocalContrastPlain(ImagePlane grey, StepScratch scratch, const ContrastScratch& s) {
    const int32_t w = grey.w, h = grey.h;
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = grey.pixels;
    uint8_t* means = scratch.At<uint8_t>(s.means);
    uint8_t* devs = scratch.At<uint8_t>(s.deviations);
    uint8_t* saved = scratch.At<uint8_t>(s.saved);
    uint16_t* pixelSums = scratch.At<uint16_t>(s.pixelSums);
    uint16_t* devSums = scratch.At<uint16_t>(s.deviationSums);
    uint16_t* box = scratch.At<uint16_t>(s.boxes);
    uint8_t* spread = scratch.At<uint8_t>(s.spreads);
    auto Row = [&](int32_t y) { return image + static_cast<size_t>(y) * uw; };
    auto Ring = [&](uint8_t* ring, int32_t y) { return ring + static_cast<size_t>(y % kRing) * uw; };

    std::memset(pixelSums, 0, 2 * uw);
    std::memset(devSums, 0, 2 * uw);
    for (int32_t y = 0; y < kRadius && y < h; ++y) {
        const uint8_t* r = Row(y);
        for (int32_t x = 0; x < w; ++x) pixelSums[x] = static_cast<uint16_t>(pixelSums[x] + r[x]);
    }

    for (int32_t t = 0; t < h + kRadius; ++t) {
        // The deviation row leaving the window of output row t - 4.
        if (t - 2 * kRadius - 1 >= 0 && t - 2 * kRadius - 1 < h) {
            const uint8_t* old = Ring(devs, t - 2 * kRadius - 1);
            for (int32_t x = 0; x < w; ++x) devSums[x] = static_cast<uint16_t>(devSums[x] - old[x]);
        }
        if (t < h) {
            // Means of row t over rows t-4..t+4 (all still original: output
            // has reached row t-5, whose original is in `saved`).
            if (t + kRadius < h) {
                const uint8_t* add = Row(t + kRadius);
                for (int32_t x = 0; x < w; ++x) pixelSums[x] = static_cast<uint16_t>(pixelSums[x] + add[x]);
            }
            if (t - kRadius - 1 >= 0)
                for (int32_t x = 0; x < w; ++x) pixelSums[x] = static_cast<uint16_t>(pixelSums[x] - saved[x]);
            uint8_t* m = Ring(means, t);
            WindowMeans(pixelSums, w, Span(t, h), box, m);
            const uint8_t* p = Row(t);
            uint8_t* d = Ring(devs, t);
            for (int32_t x = 0; x < w; ++x) {
                d[x] = static_cast<uint8_t>(p[x] > m[x] ? p[x] - m[x] : m[x] - p[x]);
                devSums[x] = static_cast<uint16_t>(devSums[x] + d[x]);
            }
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        // Output row o: mean deviation over rows o-4..o+4, then the stretch.
        uint8_t* p = Row(o);
        const uint8_t* m = Ring(means, o);
        std::memcpy(saved, p, uw);
        WindowMeans(devSums, w, Span(o, h), box, spread);
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t sx = spread[x], mx = m[x], v = saved[x];
            const uint16_t lo = static_cast<uint16_t>(sx > mx ? 0 : mx - sx);
            const uint16_t hi = static_cast<uint16_t>(mx + sx > 255 ? 255 : mx + sx);
            const uint16_t q = StretchQuotient(static_cast<uint16_t>(v > lo ? v - lo : 0), static_cast<uint16_t>(hi - lo));
            const uint16_t out = v <= lo ? 0 : (v >= hi ? 255 : q);
            p[x] = static_cast<uint8_t>(sx == 0 ? v : out);  // s = 0: lo = hi, the pixel keeps its value
        }
    }
}

namespace {

struct ContrastForms {
    using Form = void (*)(ImagePlane, StepScratch, const ContrastScratch&);
    static constexpr Form plain = NormalizeLocalContrastPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(NormalizeLocalContrastSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(NormalizeLocalContrastAvx2);
};

}  // namespace

void NormalizeLocalContrast(ImagePlane grey, StepScratch scratch) {
    // The size guard; within it the scratch behind the image always fits, the
    // second test only keeps the filter from ever writing outside the area.
    if (!ContrastSizeAccepted(grey.w, grey.h)) return;
    const ContrastScratch s(grey.w, scratch.begin);
    if (!InsideArea(s.end)) return;
    SimdStep<ContrastForms>::Run(grey, scratch, s);
}

}  // namespace quorvane
// NormalizeLocalContrast: stretches every pixel between lo = m - s and
// hi = m + s, where m is the mean of its clipped 9 x 9 window and s the mean,
// over the same window, of each pixel's absolute deviation from its own
// window mean. One pass down the rows: the means run four rows ahead of the
// deviations, and both sums are running column sums with a sliding row.
#include <cstring>

#include "image/preprocess.h"
#include "image/small_division.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr int32_t kRadius = 4;  // 9 x 9 windows
constexpr int32_t kRing = 9;

// Images whose w * (h + min(h, 9) + 13) exceeds this are left unchanged.
constexpr int64_t kContrastSizeLimit = 102400;

bool ContrastSizeAccepted(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    const int64_t extra = (h < 9 ? h : 9) + 13;
    return static_cast<int64_t>(w) * (static_cast<int64_t>(h) + extra) <= kContrastSizeLimit;
}

// Behind the image: a ring of mean rows, a ring of deviation rows, the
// original of the last row written, and the two rows of column sums.
struct ContrastScratch {
    size_t means, deviations, saved, pixelSums, deviationSums, end;
    ContrastScratch(int32_t w, int32_t h) {
        const size_t uw = static_cast<size_t>(w);
        ScratchCarver c(uw * static_cast<size_t>(h));
        means = c.Take(kRing * uw);
        deviations = c.Take(kRing * uw);
        saved = c.Take(uw);
        pixelSums = c.Take(4 * uw);
        deviationSums = c.Take(4 * uw);
        end = c.next;
    }
};

// Number of positions of the window [i - 4, i + 4] inside [0, n).
inline uint32_t Span(int32_t i, int32_t n) {
    const int32_t lo = i - kRadius < 0 ? 0 : i - kRadius;
    const int32_t hi = i + kRadius > n - 1 ? n - 1 : i + kRadius;
    return static_cast<uint32_t>(hi - lo + 1);
}

// out[x] = sum of cols[x - 4 .. x + 4] clipped, divided by ny * (clipped width).
void WindowMeans(const uint32_t* cols, int32_t w, uint32_t ny, uint8_t* out) {
    uint32_t sum = 0;
    for (int32_t x = 0; x < kRadius && x < w; ++x) sum += cols[x];
    for (int32_t x = 0; x < w; ++x) {
        if (x + kRadius < w) sum += cols[x + kRadius];
        if (x - kRadius - 1 >= 0) sum -= cols[x - kRadius - 1];
        out[x] = static_cast<uint8_t>(DivideSmall(sum, ny * Span(x, w)));
    }
}

}  // namespace

size_t LocalContrastReach(int32_t w, int32_t h) { return ImageFits(w, h) ? ContrastScratch(w, h).end : kNoFit; }

void NormalizeLocalContrast(WorkArea& work, int32_t w, int32_t h) {
    // The size guard; within it the scratch always fits, the second test only
    // keeps the filter from ever writing outside the area.
    if (!ContrastSizeAccepted(w, h) || !Reaches(LocalContrastReach(w, h))) return;
    const ContrastScratch s(w, h);
    const size_t uw = static_cast<size_t>(w);
    uint8_t* image = work.bytes;
    uint8_t* means = work.At<uint8_t>(s.means);
    uint8_t* devs = work.At<uint8_t>(s.deviations);
    uint8_t* saved = work.At<uint8_t>(s.saved);
    uint32_t* pixelSums = work.At<uint32_t>(s.pixelSums);
    uint32_t* devSums = work.At<uint32_t>(s.deviationSums);
    auto Row = [&](int32_t y) { return image + static_cast<size_t>(y) * uw; };
    auto Ring = [&](uint8_t* ring, int32_t y) { return ring + static_cast<size_t>(y % kRing) * uw; };

    std::memset(pixelSums, 0, 4 * uw);
    std::memset(devSums, 0, 4 * uw);
    for (int32_t y = 0; y < kRadius && y < h; ++y) {
        const uint8_t* r = Row(y);
        for (int32_t x = 0; x < w; ++x) pixelSums[x] += r[x];
    }

    for (int32_t t = 0; t < h + kRadius; ++t) {
        // The deviation row leaving the window of output row t - 4.
        if (t - 2 * kRadius - 1 >= 0 && t - 2 * kRadius - 1 < h) {
            const uint8_t* old = Ring(devs, t - 2 * kRadius - 1);
            for (int32_t x = 0; x < w; ++x) devSums[x] -= old[x];
        }
        if (t < h) {
            // Means of row t over rows t-4..t+4 (all still original: output
            // has reached row t-5, whose original is in `saved`).
            if (t + kRadius < h) {
                const uint8_t* add = Row(t + kRadius);
                for (int32_t x = 0; x < w; ++x) pixelSums[x] += add[x];
            }
            if (t - kRadius - 1 >= 0)
                for (int32_t x = 0; x < w; ++x) pixelSums[x] -= saved[x];
            uint8_t* m = Ring(means, t);
            WindowMeans(pixelSums, w, Span(t, h), m);
            const uint8_t* p = Row(t);
            uint8_t* d = Ring(devs, t);
            for (int32_t x = 0; x < w; ++x) {
                d[x] = static_cast<uint8_t>(p[x] > m[x] ? p[x] - m[x] : m[x] - p[x]);
                devSums[x] += d[x];
            }
        }
        const int32_t o = t - kRadius;
        if (o < 0) continue;
        // Output row o: mean deviation over rows o-4..o+4, then the stretch.
        uint8_t* p = Row(o);
        const uint8_t* m = Ring(means, o);
        std::memcpy(saved, p, uw);
        uint32_t sum = 0;
        for (int32_t x = 0; x < kRadius && x < w; ++x) sum += devSums[x];
        const uint32_t ny = Span(o, h);
        for (int32_t x = 0; x < w; ++x) {
            if (x + kRadius < w) sum += devSums[x + kRadius];
            if (x - kRadius - 1 >= 0) sum -= devSums[x - kRadius - 1];
            const uint32_t sx = DivideSmall(sum, ny * Span(x, w));
            const uint32_t mx = m[x];
            if (sx == 0) continue;  // lo = hi: the pixel keeps its value
            const uint32_t lo = sx > mx ? 0 : mx - sx;
            const uint32_t hi = mx + sx > 255 ? 255 : mx + sx;
            const uint32_t v = saved[x];
            if (v <= lo)
                p[x] = 0;
            else if (v >= hi)
                p[x] = 255;
            else
                p[x] = static_cast<uint8_t>(DivideSmall((v - lo) * 255, hi - lo));
        }
    }
}

}  // namespace quorvane

// NormalizeLocalContrast: stretches every pixel between lo = m - s and
// hi = m + s, where m is the mean of its clipped 9 x 9 window and s the mean,
// over the same window, of each pixel's absolute deviation from its own
// window mean. One pass down the rows: the means run four rows ahead of the
// deviations, and both sums are running column sums with a sliding row.
// Rows are worked in 16-bit lanes so that the compiler can vectorise them.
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

// Behind the image: rings of mean and deviation rows, the original of the last
// row written, the two rows of column sums, and two rows of temporaries.
struct ContrastScratch {
    size_t means, deviations, saved, pixelSums, deviationSums, boxes, spreads, end;
    ContrastScratch(int32_t w, int32_t h) {
        const size_t uw = static_cast<size_t>(w);
        ScratchCarver c(uw * static_cast<size_t>(h));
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

constexpr bool StretchIsExact() {
    for (uint16_t d = 1; d < 256; ++d)
        for (uint16_t u = 0; u < d; ++u)
            if (StretchQuotient(u, d) != 255 * u / d) return false;
    return true;
}
// Checked where the compiler's constant evaluation allows the 32,640 cases
// (clang stops at its step limit; every gcc build checks them).
#if !defined(__clang__)
static_assert(StretchIsExact(), "the stretch quotient must equal the division");
#endif

// Number of positions of the window [i - 4, i + 4] inside [0, n).
inline uint32_t Span(int32_t i, int32_t n) {
    const int32_t lo = i - kRadius < 0 ? 0 : i - kRadius;
    const int32_t hi = i + kRadius > n - 1 ? n - 1 : i + kRadius;
    return static_cast<uint32_t>(hi - lo + 1);
}

// out[x] = (sum of cols[x - 4 .. x + 4], clipped) / (ny * clipped width).
void WindowMeans(const uint16_t* cols, int32_t w, uint32_t ny, uint16_t* box, uint8_t* out) {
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
    uint16_t* pixelSums = work.At<uint16_t>(s.pixelSums);
    uint16_t* devSums = work.At<uint16_t>(s.deviationSums);
    uint16_t* box = work.At<uint16_t>(s.boxes);
    uint8_t* spread = work.At<uint8_t>(s.spreads);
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

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "eval/fit_image.h"

#include <algorithm>
#include <vector>

#include "extraction/image_path.h"
#include "image/extraction_layout.h"
#include "image/preprocess.h"

namespace eval {

namespace {

// Weights of a one-axis area filter from n source pixels to m output pixels:
// output i spans [i * n, (i + 1) * n) and source pixel s [s * m, (s + 1) * m)
// on a common scale; the weight is the length of the overlap (they sum to n).
struct Tap {
    int32_t first = 0;               // first source pixel
    std::vector<int64_t> weights;    // one per source pixel from first on
};

// All integer, so no weight is lost to rounding. For n = 5 and m = 2, output 0 spans [0, 5) and
// gets weights 2, 2, 1 from pixel 0 on; output 1 spans [5, 10) and gets 1, 2, 2 from pixel 2 on.
// Pixel 2 is shared by both. m must be positive.
std::vector<Tap> AreaTaps(int32_t n, int32_t m) {
    std::vector<Tap> taps(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        const int64_t begin = int64_t{i} * n, end = int64_t{i + 1} * n;
        Tap& tap = taps[static_cast<size_t>(i)];
        tap.first = static_cast<int32_t>(begin / m);
        // The last output ends at n * m, where pixel n would begin, so no tap reaches past the
        // source.
        for (int64_t s = tap.first; s * m < end; ++s) {
            const int64_t overlap = std::min(end, (s + 1) * m) - std::max(begin, s * m);
            tap.weights.push_back(overlap);
        }
    }
    return taps;
}

}  // namespace

const char* FitModeName(FitMode mode) { return mode == FitMode::kCrop ? "crop" : "scale"; }

void ForegroundCentre(const imageio::GreyImage& image, int32_t& cx, int32_t& cy) {
    // The image centre is set first, so both early returns below leave a usable result: a side
    // shorter than one block, or no foreground block.
    cx = image.width / 2;
    cy = image.height / 2;
    const int32_t bw = image.width / kForegroundBlock, bh = image.height / kForegroundBlock;
    if (bw <= 0 || bh <= 0) return;
    constexpr int64_t n = int64_t{kForegroundBlock} * kForegroundBlock;
    std::vector<int64_t> variance(static_cast<size_t>(bw) * static_cast<size_t>(bh));
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            int64_t sum = 0, squares = 0;
            for (int32_t y = by * kForegroundBlock; y < (by + 1) * kForegroundBlock; ++y) {
                const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
                for (int32_t x = bx * kForegroundBlock; x < (bx + 1) * kForegroundBlock; ++x) {
                    const int64_t p = row[x];
                    sum += p;
                    squares += p * p;
                }
            }
            // Variance as (n * sum of squares - square of the sum) / n^2, rounded down. A block
            // half 100 and half 116 gives exactly 64 and just meets the minimum. n * squares can
            // reach about 4.3e9, which is why the sums are 64-bit.
            variance[static_cast<size_t>(by) * static_cast<size_t>(bw) + static_cast<size_t>(bx)] =
                (n * squares - sum * sum) / (n * n);
        }
    }
    std::vector<int64_t> sorted(variance);
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank, rounded up and counted from 1: a 300 x 300 image has 18 x 18 = 324 blocks, so
    // the rank is 292.
    const size_t rank = std::max<size_t>(1, (sorted.size() * 90 + 99) / 100);
    // A 90th percentile of 2000 sets the threshold to 500; one of 200 would give 50, and the
    // minimum of 64 takes over. The minimum keeps faint noise in a flat image from passing as
    // foreground.
    const int64_t threshold = std::max(kMinForegroundVariance, sorted[rank - 1] / 4);
    int64_t sx = 0, sy = 0, count = 0;
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            if (variance[static_cast<size_t>(by) * static_cast<size_t>(bw) + static_cast<size_t>(bx)] < threshold)
                continue;
            // Adds the middle of the block, not its corner: block column 3 covers x 48 to 63 and
            // adds 56. Each foreground block weighs the same, however high its variance.
            sx += bx * kForegroundBlock + kForegroundBlock / 2;
            sy += by * kForegroundBlock + kForegroundBlock / 2;
            ++count;
        }
    }
    if (count == 0) return;
    cx = static_cast<int32_t>(sx / count);
    cy = static_cast<int32_t>(sy / count);
}

Window PlaceWindow(const imageio::GreyImage& image, int32_t width, int32_t height, int32_t cx, int32_t cy) {
    Window w;
    // Limiting the size first keeps image.width - w.width from going negative, since std::clamp
    // needs its lower bound to be no greater than its upper one.
    w.width = std::clamp(width, 0, image.width);
    w.height = std::clamp(height, 0, image.height);
    // In an image 300 wide with a window of 212, cx = 40 gives -66 and is moved to 0, while cx =
    // 280 gives 174 and is moved to 88.
    w.x = std::clamp(cx - w.width / 2, 0, image.width - w.width);
    w.y = std::clamp(cy - w.height / 2, 0, image.height - w.height);
    return w;
}

Window FitWindow(const imageio::GreyImage& image, FitMode mode) {
    const Window whole{0, 0, image.width, image.height};
    int32_t width = 0, height = 0;
    if (mode == FitMode::kCrop) {
        // Returning here also saves the foreground search, whose result could not move a window
        // that fills the image.
        if (image.width <= quorvane::kWorkingWidth && image.height <= quorvane::kWorkingHeight) return whole;
        width = std::min(image.width, quorvane::kWorkingWidth);
        height = std::min(image.height, quorvane::kWorkingHeight);
    } else {
        if (image.width == quorvane::kSensorWidth && image.height == quorvane::kSensorHeight) return whole;
        const int64_t w = image.width, h = image.height;
        // Compares the proportions by cross-multiplying, without fractions. An image relatively
        // wider than the sensor keeps its full height and loses width: 300 x 300 gives 60000 >=
        // 45600, so the window is 228 x 300. Otherwise the width is kept and the height cut.
        if (w * quorvane::kSensorHeight >= h * quorvane::kSensorWidth) {
            height = image.height;
            width = static_cast<int32_t>(std::min<int64_t>(
                w, (h * quorvane::kSensorWidth + quorvane::kSensorHeight / 2) / quorvane::kSensorHeight));
        } else {
            width = image.width;
            height = static_cast<int32_t>(std::min<int64_t>(
                h, (w * quorvane::kSensorHeight + quorvane::kSensorWidth / 2) / quorvane::kSensorWidth));
        }
    }
    int32_t cx = 0, cy = 0;
    ForegroundCentre(image, cx, cy);
    return PlaceWindow(image, width, height, cx, cy);
}

// Filters the rows first, then the columns of that result, which equals a two-dimensional box
// filter at less work. The window must lie inside source, as the pixel reads are not checked
// against its borders. A size that is not positive gives an empty image.
imageio::GreyImage AreaResample(const imageio::GreyImage& source, const Window& window, int32_t width,
                                int32_t height) {
    imageio::GreyImage out;
    if (width <= 0 || height <= 0 || window.width <= 0 || window.height <= 0) return out;
    const std::vector<Tap> across = AreaTaps(window.width, width), down = AreaTaps(window.height, height);
    // Horizontal pass: sums of weight * pixel, each row weighing window.width in all.
    std::vector<int64_t> rows(static_cast<size_t>(window.height) * static_cast<size_t>(width));
    for (int32_t y = 0; y < window.height; ++y) {
        const uint8_t* row = source.pixels.data() +
                             static_cast<size_t>(window.y + y) * static_cast<size_t>(source.width) +
                             static_cast<size_t>(window.x);
        for (int32_t i = 0; i < width; ++i) {
            const Tap& tap = across[static_cast<size_t>(i)];
            int64_t sum = 0;
            for (size_t k = 0; k < tap.weights.size(); ++k)
                sum += tap.weights[k] * row[static_cast<size_t>(tap.first) + k];
            // Kept as an undivided sum, so that the only rounding happens once, at the end of the
            // vertical pass.
            rows[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(i)] = sum;
        }
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The weights across sum to window.width and those down to window.height, so this is the total
    // weight of every output pixel.
    const int64_t total = int64_t{window.width} * window.height;
    for (int32_t j = 0; j < height; ++j) {
        const Tap& tap = down[static_cast<size_t>(j)];
        for (int32_t i = 0; i < width; ++i) {
            int64_t sum = 0;
            for (size_t k = 0; k < tap.weights.size(); ++k)
                sum += tap.weights[k] *
                       rows[(static_cast<size_t>(tap.first) + k) * static_cast<size_t>(width) + static_cast<size_t>(i)];
            // Adding half the total rounds to nearest. An all-white area gives (255 * total +
            // total / 2) / total = 255, so the cast cannot wrap.
            out.pixels[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)] =
                static_cast<uint8_t>((sum + total / 2) / total);
        }
    }
    return out;
}

imageio::GreyImage FitImage(const imageio::GreyImage& image, FitMode mode, Window* window) {
    const Window w = FitWindow(image, mode);
    // Stored before any return, so the caller gets the window even when the image is passed
    // through unchanged.
    if (window) *window = w;
    const bool whole = w.x == 0 && w.y == 0 && w.width == image.width && w.height == image.height;
    if (mode == FitMode::kScale) {
        // This tests the size and not `whole`: a 304 x 400 image has exactly the sensor's
        // proportions, so its window is the whole image, yet it still has to be reduced.
        if (image.width == quorvane::kSensorWidth && image.height == quorvane::kSensorHeight) return image;
        return AreaResample(image, w, quorvane::kSensorWidth, quorvane::kSensorHeight);
    }
    if (whole) return image;
    imageio::GreyImage out;
    out.width = w.width;
    out.height = w.height;
    out.pixels.resize(static_cast<size_t>(w.width) * static_cast<size_t>(w.height));
    // Copied row by row, because the rows of the source are image.width apart and those of the
    // result only w.width.
    for (int32_t y = 0; y < w.height; ++y) {
        const uint8_t* from = image.pixels.data() + static_cast<size_t>(w.y + y) * static_cast<size_t>(image.width) +
                              static_cast<size_t>(w.x);
        std::copy(from, from + w.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w.width);
    }
    return out;
}

}  // namespace eval

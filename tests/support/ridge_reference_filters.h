// SPDX-License-Identifier: Apache-2.0
// The plain renderings of the filters: the 3 x 3 mean, the local contrast
// stretch, the weighted smoothing, both binarisations and the majority filter.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/ridge_steps.h"
#include "ridge_reference_image.h"

namespace reference {

// Averages the pixels of the 3 x 3 window that lie inside the image, so away from the borders n is
// 9 and in a corner it is 4. The division truncates: a corner sum of 11 gives 2.
inline Image MeanFilter(const Image& in) {
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            int s = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= in.w || yy >= in.h) continue;
                    s += in.at(xx, yy);
                    ++n;
                }
            out.at(x, y) = static_cast<uint8_t>(s / n);
        }
    return out;
}

inline Image LocalContrast(const Image& in) {
    // Images over this size come back unchanged. 212 x 279 gives 212 * (279 + 9 + 13) = 63812 and
    // is processed; 320 x 320 gives 109440 and is not.
    const long long guard = static_cast<long long>(in.w) * (in.h + (in.h < 9 ? in.h : 9) + 13);
    if (guard > 102400) return in;
    auto windowMean = [&](const std::vector<int>& v, int x, int y) {
        int s = 0, n = 0;
        for (int yy = y - 4; yy <= y + 4; ++yy)
            for (int xx = x - 4; xx <= x + 4; ++xx) {
                if (xx < 0 || yy < 0 || xx >= in.w || yy >= in.h) continue;
                s += v[static_cast<size_t>(yy * in.w + xx)];
                ++n;
            }
        return s / n;
    };
    std::vector<int> p(in.p.begin(), in.p.end()), m(p.size()), d(p.size());
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) m[static_cast<size_t>(y * in.w + x)] = windowMean(p, x, y);
    // Deviations are taken from each pixel's own window mean, so the whole of m must be ready
    // before windowMean can average d.
    for (size_t i = 0; i < p.size(); ++i) d[i] = std::abs(p[i] - m[i]);
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const size_t i = static_cast<size_t>(y * in.w + x);
            const int s = windowMean(d, x, y), mm = m[i], v = p[i];
            // The range is the mean plus and minus the mean deviation, held to 0..255. Mean 100
            // and deviation 20 give 80..120, and a pixel of 90 becomes 10 * 255 / 40 = 63.
            const int lo = s > mm ? 0 : mm - s;
            const int hi = mm + s > 255 ? 255 : mm + s;
            int r;
            // The bounds meet only when the deviation is 0. The pixel is then kept; without this
            // case a flat area would fall into v <= lo and turn black.
            if (lo == hi)
                r = v;
            else if (v <= lo)
                r = 0;
            else if (v >= hi)
                r = 255;
            else
                r = (v - lo) * 255 / (hi - lo);
            out.p[i] = static_cast<uint8_t>(r);
        }
    return out;
}

// The weights 72 + 4 * 7 + 4 * 5 add up to the divisor 120, so a flat area keeps its value. The
// one-pixel border is copied from the input, as its windows would leave the image.
inline Image WeightedSmooth(const Image& in) {
    Image out = in;
    for (int y = 1; y + 1 < in.h; ++y)
        for (int x = 1; x + 1 < in.w; ++x) {
            const int e = in.at(x, y - 1) + in.at(x, y + 1) + in.at(x - 1, y) + in.at(x + 1, y);
            const int c = in.at(x - 1, y - 1) + in.at(x + 1, y - 1) + in.at(x - 1, y + 1) + in.at(x + 1, y + 1);
            out.at(x, y) = static_cast<uint8_t>((72 * in.at(x, y) + 7 * e + 5 * c) / 120);
        }
    return out;
}

// Compares each pixel with the mean of the eight samples three pixels away, multiplied out to
// avoid rounding. With R = 800 a pixel of 100 turns white and one of 99 black; ties, and so flat
// areas, are white. The three-pixel border has no full ring and is set white.
inline Image BinarizeByRing(const Image& in) {
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            if (x < 3 || y < 3 || x > in.w - 4 || y > in.h - 4) {
                out.at(x, y) = 255;
                continue;
            }
            int R = 0;
            for (int dy = -3; dy <= 3; dy += 3)
                for (int dx = -3; dx <= 3; dx += 3)
                    if (dx || dy) R += in.at(x + dx, y + dy);
            out.at(x, y) = 8 * in.at(x, y) >= R ? 255 : 0;
        }
    return out;
}

inline Image BinarizeByLocalMean(const Image& in) {
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            int s = 0, n = 0;
            for (int yy = y - 5; yy <= y + 5; ++yy)
                for (int xx = x - 5; xx <= x + 5; ++xx)
                    if (xx >= 0 && yy >= 0 && xx < in.w && yy < in.h) {
                        s += in.at(xx, yy);
                        ++n;
                    }
            // Multiplying by n keeps the comparison exact. With n = 121 and s = 1211, a pixel of
            // 10 gives 1210 and turns black, where a truncated mean of 10 would have made it
            // white.
            out.at(x, y) = n * in.at(x, y) >= s ? 255 : 0;
        }
    return out;
}

inline Image MajorityFilter(const Image& in) {
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            if (x == 0 || y == 0 || x == in.w - 1 || y == in.h - 1) {
                out.at(x, y) = 255;
                continue;
            }
            int s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) s += in.at(x + dx, y + dy);
            // On an input of 0 and 255 this asks for five white pixels of nine: five sum to 1275,
            // four to 1020.
            out.at(x, y) = s >= 1152 ? 255 : 0;
        }
    return out;
}

}  // namespace reference

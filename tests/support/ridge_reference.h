// Plain, slow renderings of the image steps, written pixel by pixel from the
// step descriptions (whole windows summed directly, whole-image copies instead
// of rings and bands). The library's running-sum and banded forms must agree
// with them byte for byte.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/ridge_steps.h"

namespace reference {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> p;
    uint8_t at(int x, int y) const { return p[static_cast<size_t>(y * w + x)]; }
    uint8_t& at(int x, int y) { return p[static_cast<size_t>(y * w + x)]; }
};

struct Grid {
    int bw, bh;
    explicit Grid(const Image& im) : bw((im.w - 1) / 4), bh((im.h - 1) / 4) {}
};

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
    for (size_t i = 0; i < p.size(); ++i) d[i] = std::abs(p[i] - m[i]);
    Image out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const size_t i = static_cast<size_t>(y * in.w + x);
            const int s = windowMean(d, x, y), mm = m[i], v = p[i];
            const int lo = s > mm ? 0 : mm - s;
            const int hi = mm + s > 255 ? 255 : mm + s;
            int r;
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

inline int Round16(int g) { return g >= 0 ? (g + 8) / 16 : (g - 8) / 16; }

// Gradient of the 12-sample operator around (cx, cy) with sample function Q.
template <class Q>
inline void Gradient(Q q, int& gx, int& gy) {
    gx = Round16(3 * (q(1, 0) - q(-1, 0)) + q(2, 0) - q(-2, 0) + q(1, -1) + q(1, 1) - q(-1, -1) - q(-1, 1));
    gy = Round16(3 * (q(0, 1) - q(0, -1)) + q(0, 2) - q(0, -2) + q(-1, 1) + q(1, 1) - q(-1, -1) - q(1, -1));
}

inline std::vector<uint8_t> OrientationField(const Image& in) {
    const Grid g(in);
    uint32_t whole[256] = {}, central[256] = {};
    for (uint8_t v : in.p) ++whole[v];
    const bool c = in.w > 160 && in.h > 160;
    for (int y = c ? 42 : 0; y <= (c ? in.h - 43 : in.h - 1); ++y)
        for (int x = c ? 42 : 0; x <= (c ? in.w - 43 : in.w - 1); ++x) ++central[in.at(x, y)];
    const int T = quorvane::CoherenceThreshold(whole);
    uint8_t table[256];
    quorvane::ContrastTableFromHistogram(central, table);
    const size_t nb = static_cast<size_t>(g.bw * g.bh);
    std::vector<int> xx(nb), yy(nb), xy(nb), strong(nb);
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            int gx, gy;
            Gradient([&](int dx, int dy) { return static_cast<int>(table[in.at(4 * j + 2 + dx, 4 * i + 2 + dy)]); },
                     gx, gy);
            const size_t b = static_cast<size_t>(i * g.bw + j);
            xx[b] = gx * gx;
            yy[b] = gy * gy;
            xy[b] = gx * gy;
            strong[b] = gx * gx + gy * gy > 200;
        }
    std::vector<uint8_t> map(nb);
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            int sxx = 0, syy = 0, sxy = 0, ns = 0;
            for (int ii = i - 4; ii <= i + 4; ++ii)
                for (int jj = j - 4; jj <= j + 4; ++jj) {
                    if (ii < 0 || jj < 0 || ii >= g.bh || jj >= g.bw) continue;
                    const size_t b = static_cast<size_t>(ii * g.bw + jj);
                    sxx += xx[b];
                    syy += yy[b];
                    sxy += xy[b];
                    ns += strong[b];
                }
            uint8_t byte = ns >= 40 ? 0 : 128;
            byte = static_cast<uint8_t>(byte | quorvane::QuantizeOrientation(sxx, syy, sxy));
            const long long E = (sxx + 8) / 16, F = (syy + 8) / 16, G = E + F, H = (std::llabs(sxy) + 4) / 8;
            const long long q = G * G / 16384;
            if (G >= 50 && q >= 1 && ((E - F) * (E - F) + H * H) / q < T) byte |= 128;
            map[static_cast<size_t>(i * g.bw + j)] = byte;
        }
    std::vector<uint8_t> voted = map;
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            int n = 0;
            for (int ii = i - 4; ii <= i + 4; ++ii)
                for (int jj = j - 4; jj <= j + 4; ++jj)
                    if (ii >= 0 && jj >= 0 && ii < g.bh && jj < g.bw && !(map[static_cast<size_t>(ii * g.bw + jj)] & 128))
                        ++n;
            uint8_t& v = voted[static_cast<size_t>(i * g.bw + j)];
            v = static_cast<uint8_t>((v & 127) | (n > 40 ? 0 : 128));
        }
    return voted;
}

inline Image SmoothAlongRidges(const Image& in, const std::vector<uint8_t>& map) {
    const Grid g(in);
    Image out = in;
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            const quorvane::RidgeTapRow& row = quorvane::RidgeTapTable[map[static_cast<size_t>(i * g.bw + j)] & 127];
            for (int y = 4 * i + 1; y <= 4 * i + 4; ++y)
                for (int x = 4 * j + 1; x <= 4 * j + 4; ++x) {
                    int S = row.centre * in.at(x, y), D = row.centre;
                    for (int k = 0; k < row.count; ++k) {
                        const quorvane::RidgeTap& t = row.taps[k];
                        for (int sg = -1; sg <= 1; sg += 2) {
                            const int xx = x + sg * t.dx, yy = y + sg * t.dy;
                            if (xx < 0 || yy < 0 || xx >= in.w || yy >= in.h) continue;
                            S += t.weight * in.at(xx, yy);
                            D += t.weight;
                        }
                    }
                    out.at(x, y) = static_cast<uint8_t>(S / D);
                }
        }
    return out;
}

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
            out.at(x, y) = s >= 1152 ? 255 : 0;
        }
    return out;
}

inline std::vector<uint8_t> RefineOrientation(const Image& in, const std::vector<uint8_t>& map) {
    const Grid g(in);
    const size_t nb = static_cast<size_t>(g.bw * g.bh);
    std::vector<int> xx(nb), yy(nb), xy(nb);
    auto binomial = [&](int x, int y) {
        int s = 4 * in.at(x, y) + 2 * (in.at(x - 1, y) + in.at(x + 1, y) + in.at(x, y - 1) + in.at(x, y + 1)) +
                in.at(x - 1, y - 1) + in.at(x + 1, y - 1) + in.at(x - 1, y + 1) + in.at(x + 1, y + 1);
        return (s + 8) / 16;
    };
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            const int cx = 4 * j + 2, cy = 4 * i + 2;
            int gx, gy;
            Gradient(
                [&](int dx, int dy) {
                    const bool raw = (dx == -2 && j == 0) || (dx == 2 && j == g.bw - 1) || (dy == -2 && i == 0) ||
                                     (dy == 2 && i == g.bh - 1);
                    return raw ? static_cast<int>(in.at(cx + dx, cy + dy)) : binomial(cx + dx, cy + dy);
                },
                gx, gy);
            const size_t b = static_cast<size_t>(i * g.bw + j);
            xx[b] = gx * gx;
            yy[b] = gy * gy;
            xy[b] = gx * gy;
        }
    std::vector<uint8_t> out = map;
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            int sxx = 0, syy = 0, sxy = 0;
            for (int ii = i - 3; ii <= i + 3; ++ii)
                for (int jj = j - 3; jj <= j + 3; ++jj)
                    if (ii >= 0 && jj >= 0 && ii < g.bh && jj < g.bw) {
                        const size_t b = static_cast<size_t>(ii * g.bw + jj);
                        sxx += xx[b];
                        syy += yy[b];
                        sxy += xy[b];
                    }
            uint8_t& v = out[static_cast<size_t>(i * g.bw + j)];
            v = static_cast<uint8_t>((v & 128) | quorvane::QuantizeOrientation(sxx, syy, sxy));
        }
    return out;
}

inline std::vector<uint8_t> RidgePeriod(const Image& in, const std::vector<uint8_t>& map) {
    const Grid g(in);
    const size_t nb = static_cast<size_t>(g.bw * g.bh);
    std::vector<int> codes(nb, 0);
    auto px = [&](int x, int y) {
        x = x < 0 ? 0 : (x >= in.w ? in.w - 1 : x);
        y = y < 0 ? 0 : (y >= in.h ? in.h - 1 : y);
        return static_cast<int>(in.at(x, y));
    };
    for (int i = 2; i <= g.bh - 3; i += 2)
        for (int j = 2; j <= g.bw - 3; j += 2) {
            const uint8_t m = map[static_cast<size_t>(i * g.bw + j)];
            if (m & 128) continue;
            const int o = m & 127;
            const int c = static_cast<int>(o * 16.0 / 120.0 + 0.5) % 16;
            const int x0 = 4 * j + 3, y0 = 4 * i + 3;
            int s[21];
            s[10] = px(x0, y0);
            for (int k = 1; k <= 10; ++k) {
                const int dx = quorvane::ProfileOffsetTable[c][k - 1][0], dy = quorvane::ProfileOffsetTable[c][k - 1][1];
                s[10 + k] = px(x0 + dx, y0 + dy);
                s[10 - k] = px(x0 - dx, y0 - dy);
            }
            int count = 0, first = -1, last = -1;
            for (int k = 0; k < 20; ++k)
                if (s[k] < s[k + 1]) {
                    if (first < 0) first = k;
                    last = k;
                    ++count;
                }
            int code = 9;
            if (count >= 2) {
                const int n = count - 1;
                int v = ((last - first) * quorvane::ProfileStepTable[c] + n / 2) / n;
                v = (v + 16) / 32;
                if (v < 5) v = 5;
                if (v > 13) v = 13;
                code = v - 4;
            }
            codes[static_cast<size_t>(i * g.bw + j)] = code;
        }
    std::vector<uint8_t> out(nb, 0);
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            if (map[static_cast<size_t>(i * g.bw + j)] & 128) continue;
            int sum = 0, cnt = 0;
            for (int ii = i - 3; ii <= i + 3; ++ii)
                for (int jj = j - 3; jj <= j + 3; ++jj)
                    if (ii >= 0 && jj >= 0 && ii < g.bh && jj < g.bw && codes[static_cast<size_t>(ii * g.bw + jj)]) {
                        sum += codes[static_cast<size_t>(ii * g.bw + jj)];
                        ++cnt;
                    }
            out[static_cast<size_t>(i * g.bw + j)] = static_cast<uint8_t>(cnt ? (cnt / 2 + 4 * sum) / cnt : 128);
        }
    for (int i = 0; i < g.bh; ++i)
        for (int j = 0; j < g.bw; ++j) {
            uint8_t& v = out[static_cast<size_t>(i * g.bw + j)];
            if (v != 128) continue;
            int found = 0;
            for (int d = 1; d <= 5 && !found; ++d) {
                const int cand[4][2] = {{i, j - d}, {i, j + d}, {i - d, j}, {i + d, j}};
                for (auto& cc : cand) {
                    if (cc[0] < 0 || cc[1] < 0 || cc[0] >= g.bh || cc[1] >= g.bw) continue;
                    const int n = out[static_cast<size_t>(cc[0] * g.bw + cc[1])] & 127;
                    if (n) {
                        found = n;
                        break;
                    }
                }
            }
            v = static_cast<uint8_t>(found ? found : 36);
        }
    return out;
}

// Returns the number of passes run.
inline int Thin(Image& im) {
    std::vector<uint8_t> flags[2] = {std::vector<uint8_t>(static_cast<size_t>(im.h), 0),
                                     std::vector<uint8_t>(static_cast<size_t>(im.h), 0)};
    int passes = 0;
    for (int pass = 0; pass < 6; ++pass) {
        ++passes;
        bool changed = false;
        for (int sub = 0; sub < 2; ++sub) {
            const Image before = im;
            for (int y = 1; y + 1 < im.h; ++y) {
                if (flags[sub][static_cast<size_t>(y)]) continue;
                flags[sub][static_cast<size_t>(y)] = 1;
                for (int x = 1; x + 1 < im.w; ++x) {
                    if (before.at(x, y) != 0) continue;
                    const int code = (before.at(x - 1, y - 1) & 1) | (before.at(x - 1, y + 1) & 2) |
                                     (before.at(x, y - 1) & 4) | (before.at(x, y + 1) & 8) |
                                     (before.at(x + 1, y - 1) & 16) | (before.at(x + 1, y + 1) & 32) |
                                     (before.at(x - 1, y) & 64) | (before.at(x + 1, y) & 128);
                    if (quorvane::ThinningTables[static_cast<size_t>(sub)][static_cast<size_t>(code)]) {
                        im.at(x, y) = 255;
                        flags[sub][static_cast<size_t>(y)] = 0;
                        changed = true;
                    }
                }
            }
        }
        if (!changed) break;
    }
    return passes;
}

}  // namespace reference

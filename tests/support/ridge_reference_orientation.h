// SPDX-License-Identifier: Apache-2.0
// The plain renderings of the orientation field, the smoothing along the
// ridges and the refinement of the orientation field.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/ridge_steps.h"
#include "ridge_reference_image.h"

namespace reference {

// Divides by 16 with halves rounded away from zero, the same for both signs: 8 gives 1, -8 gives
// -1 and 7 gives 0. Adding 8 to negative values too would favour one gradient direction.
inline int Round16(int g) { return g >= 0 ? (g + 8) / 16 : (g - 8) / 16; }

// Gradient of the 12-sample operator around (cx, cy) with sample function Q.
template <class Q>
inline void Gradient(Q q, int& gx, int& gy) {
    // Positive gx means values grow to the right, positive gy that they grow downwards. A ramp
    // rising by 10 per column sums to 140, which rounds to gx = 9.
    gx = Round16(3 * (q(1, 0) - q(-1, 0)) + q(2, 0) - q(-2, 0) + q(1, -1) + q(1, 1) - q(-1, -1) - q(-1, 1));
    gy = Round16(3 * (q(0, 1) - q(0, -1)) + q(0, 2) - q(0, -2) + q(-1, 1) + q(1, 1) - q(-1, -1) - q(1, -1));
}

inline std::vector<uint8_t> OrientationField(const Image& in) {
    const Grid g(in);
    uint32_t whole[256] = {}, central[256] = {};
    for (uint8_t v : in.p) ++whole[v];
    // The contrast table is built without the outer 42 pixels when both sides exceed 160; at 212 x
    // 279 that leaves x 42..169 and y 42..236. The coherence threshold still comes from the whole
    // image.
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
            // The operator reaches two pixels from the block centre, so columns 4j to 4j + 4.
            // Grid's (w - 1) / 4 blocks keep the last of these at w - 1 or less, which is why no
            // bounds check is needed.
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
            // Bit 128 marks a block as unusable and the low seven bits hold its orientation. At
            // least 40 strong gradients in the 9 x 9 block window are needed to leave the mark
            // off.
            uint8_t byte = ns >= 40 ? 0 : 128;
            byte = static_cast<uint8_t>(byte | quorvane::QuantizeOrientation(sxx, syy, sxy));
            // E and F are the squared gradient sums over 16; H is over 8 because it stands for
            // twice the cross term on that same scale.
            const long long E = (sxx + 8) / 16, F = (syy + 8) / 16, G = E + F, H = (std::llabs(sxy) + 4) / 8;
            const long long q = G * G / 16384;
            // The quotient is the squared coherence scaled to 16384. With E = 256, F = 0 and H =
            // 0, q is 4 and the result 65536 / 4 = 16384; with E = F and H = 0 it is 0. Requiring
            // q >= 1 also prevents a division by zero.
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
            // Votes are counted in map and written to voted, so earlier results do not sway later
            // blocks. More than 40 unmarked blocks are needed even where the window is clipped: a
            // corner block sees at most 25 and so ends up marked. The orientation bits are kept.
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
            // Blocks cover pixels 4j + 1 to 4j + 4, so row 0, column 0 and what remains beyond the
            // last block keep their input values. At 212 pixels wide, columns 209 to 211 are such
            // a remainder.
            for (int y = 4 * i + 1; y <= 4 * i + 4; ++y)
                for (int x = 4 * j + 1; x <= 4 * j + 4; ++x) {
                    int S = row.centre * in.at(x, y), D = row.centre;
                    for (int k = 0; k < row.count; ++k) {
                        const quorvane::RidgeTap& t = row.taps[k];
                        for (int sg = -1; sg <= 1; sg += 2) {
                            const int xx = x + sg * t.dx, yy = y + sg * t.dy;
                            // A tap outside the image drops out of both the sum and the divisor,
                            // so the remaining weights still form a true average and borders are
                            // not darkened.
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

inline std::vector<uint8_t> RefineOrientation(const Image& in, const std::vector<uint8_t>& map) {
    const Grid g(in);
    const size_t nb = static_cast<size_t>(g.bw * g.bh);
    std::vector<int> xx(nb), yy(nb), xy(nb);
    // Weights 4, 2 and 1 add up to 16, and adding 8 rounds to nearest. It reads one pixel to every
    // side, so it must not be called on the image border.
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
                    // Outer samples of the border blocks can lie on the image edge, at x = 0 for j
                    // = 0, where binomial would read outside. They are taken unsmoothed.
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
            // Only the orientation is replaced, from a 7 x 7 block window; the mark in bit 128
            // passes through from the input map.
            v = static_cast<uint8_t>((v & 128) | quorvane::QuantizeOrientation(sxx, syy, sxy));
        }
    return out;
}

}  // namespace reference

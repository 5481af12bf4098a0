// SPDX-License-Identifier: Apache-2.0
// The plain renderings of the ridge period and the thinning.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/ridge_steps.h"
#include "ridge_reference_image.h"

namespace reference {

inline std::vector<uint8_t> RidgePeriod(const Image& in, const std::vector<uint8_t>& map) {
    const Grid g(in);
    const size_t nb = static_cast<size_t>(g.bw * g.bh);
    // Code 0 means no measurement; measured blocks get 1 to 9, so the averaging below can skip
    // zeros.
    std::vector<int> codes(nb, 0);
    // Coordinates are clamped, so a profile that runs past the border repeats the edge pixel and
    // adds no rises there.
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
            // Folds 120 orientation steps onto 16 directions, rounding to the nearest. The
            // remainder wraps the top end: 116 gives 15, while 117 gives 16 and so direction 0.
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
                // Both divisions round to nearest. For a step entry of 32 and rises at 2, 10 and
                // 18, (16 * 32 + 1) / 2 = 256, then 272 / 32 = 8, and the code is 4. Fewer than
                // two rises give no distance, so the code stays 9.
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
            // Stores four times the mean code, rounded: codes 5, 5 and 6 give (1 + 64) / 3 = 21.
            // Results lie in 4..36, which leaves 128 free to mark usable blocks with no code
            // nearby; marked blocks of the map stay 0.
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
                    // The mask turns a pending 128 into 0, so neither pending nor unusable
                    // neighbours are taken. Filling is in place, so a block filled earlier in the
                    // scan can supply later ones.
                    const int n = out[static_cast<size_t>(cc[0] * g.bw + cc[1])] & 127;
                    if (n) {
                        found = n;
                        break;
                    }
                }
            }
            // With nothing found within five blocks, the value is 36, that is 4 times the largest
            // code 9.
            v = static_cast<uint8_t>(found ? found : 36);
        }
    return out;
}

// Returns the number of passes run.
inline int Thin(Image& im) {
    // One flag per row and sub-pass. A row where a sub-pass removes nothing stays flagged, and
    // that sub-pass skips it from then on, even if neighbouring rows change.
    std::vector<uint8_t> flags[2] = {std::vector<uint8_t>(static_cast<size_t>(im.h), 0),
                                     std::vector<uint8_t>(static_cast<size_t>(im.h), 0)};
    int passes = 0;
    for (int pass = 0; pass < 6; ++pass) {
        ++passes;
        bool changed = false;
        for (int sub = 0; sub < 2; ++sub) {
            // Decisions read this copy, so removals within one sub-pass do not affect each other;
            // the second sub-pass sees the result of the first.
            const Image before = im;
            for (int y = 1; y + 1 < im.h; ++y) {
                if (flags[sub][static_cast<size_t>(y)]) continue;
                flags[sub][static_cast<size_t>(y)] = 1;
                for (int x = 1; x + 1 < im.w; ++x) {
                    if (before.at(x, y) != 0) continue;
                    // Each white neighbour contributes its own bit, which relies on pixels being
                    // exactly 0 or 255. White on the left and right only gives 64 + 128 = 192.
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
        // The pass that finds nothing to remove is counted too, so an image without black pixels
        // returns 1.
        if (!changed) break;
    }
    return passes;
}

}  // namespace reference

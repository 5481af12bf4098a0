// SPDX-License-Identifier: Apache-2.0
// The literal model's pair table: the bounding-box centre, the neighbour
// pairs of every minutia with the repeated removals of the thinning, and the
// reference's bucket index.
#pragma once

#include "match_model_matcher.h"

namespace model {

// Turns a minutia list into the table of neighbour pairs that matching works on. Build links
// minutiae at a suitable distance, thins each one's links to eight and writes a pair for every
// link left. For the reference, Prepare asks for both orientations sorted by length and then
// indexes them by their two angles; MatchProbe builds the probe's table in one orientation and
// unsorted.
inline int Matcher::Centre(const MinutiaList& l, int& cx, int& cy) {
    if (l.count == 0) {
        cx = cy = 0;
        return 0;
    }
    int x0 = l.minutiae[0].x, x1 = x0, y0 = l.minutiae[0].y, y1 = y0;
    for (int i = 0; i < l.count; ++i) {
        const auto& m = l.minutiae[i];
        if (m.x < x0) x0 = m.x;
        if (m.x > x1) x1 = m.x;
        if (m.y < y0) y0 = m.y;
        if (m.y > y1) y1 = m.y;
    }
    cx = (x0 + x1) / 2;
    cy = (y0 + y1) / 2;
    return 1;
}

inline int Matcher::Build(const MinutiaList& l, Entry* out, bool both) {
    const int n = l.count;
    if (n < 3) return 0;
    // The matrix is shared by all calls, so it is cleared each time and two threads must not build
    // at once.
    static int mat[60][60];
    int cnt[60];
    for (int i = 0; i < 60; ++i) {
        cnt[i] = 0;
        for (int j = 0; j < 60; ++j) mat[i][j] = -1;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            int dx = l.minutiae[j].x - l.minutiae[i].x, dy = l.minutiae[j].y - l.minutiae[i].y;
            if (AbsI(dx) <= 120 && AbsI(dy) <= 120) {
                int d2 = dx * dx + dy * dy;
                // These are the squares of 20 and 120, so every root taken later lies in 20..120
                // and fits hist.
                if (d2 >= 400 && d2 <= 14400) {
                    mat[i][j] = mat[j][i] = d2;
                    ++cnt[i];
                    ++cnt[j];
                }
            }
        }
    for (int i = 0; i < n; ++i) {
        if (cnt[i] <= 8) continue;
        if (cnt[i] <= 15) {
            // cnt[i] stays unchanged during the removals, so with 11 neighbours exactly 3 go. Only
            // row i is cleared; the other minutia may still keep the link.
            for (int rep = 0; rep < cnt[i] - 8; ++rep) {
                int best = -1, bk = -1;
                for (int k = 0; k < n; ++k)
                    if (mat[i][k] != -1 && mat[i][k] > best) {
                        best = mat[i][k];
                        bk = k;
                    }
                mat[i][bk] = -1;
            }
        } else {
            int hist[121] = {};
            for (int k = 0; k < n; ++k)
                if (mat[i][k] != -1) ++hist[quorvane::IntegerSqrt(mat[i][k])];
            // t becomes the shortest length within which at least eight neighbours lie.
            int t = 20, sum = 0;
            for (;; ++t) {
                sum += hist[t];
                if (sum >= 8 || t == 120) break;
            }
            int remaining = 0;
            for (int k = 0; k < n; ++k) {
                if (mat[i][k] == -1) continue;
                if (quorvane::IntegerSqrt(mat[i][k]) > t)
                    mat[i][k] = -1;
                else
                    ++remaining;
            }
            // Only ties at t can be surplus. With 7 shorter neighbours and 3 at t, the two with
            // the highest indices go.
            for (int k = n - 1; k >= 0 && remaining > 8; --k)
                if (mat[i][k] != -1 && quorvane::IntegerSqrt(mat[i][k]) == t) {
                    mat[i][k] = -1;
                    --remaining;
                }
        }
    }
    Entry gen[200];
    int pairs = 0;
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            if (k == j || mat[j][k] == -1) continue;
            if (pairs >= 200) continue;
            const auto& a = l.minutiae[j];
            const auto& b = l.minutiae[k];
            int f = quorvane::DirectionBetweenPoints(a.x, a.y, b.x, b.y);
            // a is the line's direction relative to the first minutia, and b the reverse direction
            // relative to the second, so neither changes when the finger is turned.
            gen[pairs++] = Entry{j, k, quorvane::IntegerSqrt(mat[j][k]), f, Mod240(f - a.direction),
                                 Mod240(f + 120 - b.direction)};
            // Clearing the mirrored cell stops the pair from being generated again from its other
            // end. A link kept by either end is enough.
            mat[k][j] = -1;
        }
    if (!both) {
        for (int p = 0; p < pairs; ++p) out[p] = gen[p];
        return pairs;
    }
    // Counting sort, equal lengths in reverse generation order.
    int pos = 0;
    for (int len = 20; len <= 120; ++len)
        for (int p = pairs - 1; p >= 0; --p)
            if (gen[p].length == len) {
                const Entry& g = gen[p];
                out[2 * pos] = g;
                // Seen from the other end the line points the opposite way, so f moves by 120 and
                // a and b trade places. Correlate relies on the two orientations being neighbours.
                out[2 * pos + 1] = Entry{g.second, g.first, g.length, g.f < 120 ? g.f + 120 : g.f - 120, g.b, g.a};
                ++pos;
            }
    return 2 * pairs;
}

inline int Matcher::Prepare() {
    int cx, cy;
    if (!Centre(ref, cx, cy)) return 0;
    refCount = Build(ref, refPairs, true);
    if (refCount == 0) return 0;
    for (int b = 0; b < 144; ++b) bucketCount[b] = 0;
    auto buckets = [](const Entry& e, int out[4]) {
        // The range from 10 below to 10 above always touches two cells, with wrapping: an angle of
        // 5 gives 235 / 20 = 11 and 15 / 20 = 0.
        int a1 = Mod240(e.a - 10) / 20, a2 = Mod240(e.a + 10) / 20;
        int b1 = Mod240(e.b - 10) / 20, b2 = Mod240(e.b + 10) / 20;
        out[0] = a1 * 12 + b1;
        out[1] = a1 * 12 + b2;
        out[2] = a2 * 12 + b1;
        out[3] = a2 * 12 + b2;
    };
    int bs[4];
    for (int e = 0; e < refCount; ++e) {
        buckets(refPairs[e], bs);
        for (int b : bs) ++bucketCount[b];
    }
    int fill[144];
    int s = 0;
    for (int b = 0; b < 144; ++b) {
        // fill advances as entries are placed, while bucketStart keeps the beginning for the
        // search.
        bucketStart[b] = fill[b] = s;
        s += bucketCount[b];
    }
    // Going through the entries in table order keeps each bucket sorted by length, which the early
    // exit in Correlate depends on.
    for (int e = 0; e < refCount; ++e) {
        buckets(refPairs[e], bs);
        for (int b : bs) bucketEntries[fill[b]++] = e;
    }
    return 1;
}

}  // namespace model

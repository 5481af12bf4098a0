// SPDX-License-Identifier: Apache-2.0
#include "template/consensus/convex_hull.h"

namespace quorvane {

namespace {

// Side classes of a point against the directed line from C through a candidate.
constexpr int8_t kNegative = -1;
constexpr int8_t kOnLine = 0;
constexpr int8_t kUnclassified = 2;  // at the place of C: on no line through C

struct Product {
    int sign;
    uint64_t magnitude;
};

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

Product Multiply(int64_t a, int64_t b) {
    if (a == 0 || b == 0) return {0, 0};
    return {(a < 0) != (b < 0) ? -1 : 1, Magnitude(a) * Magnitude(b)};
}

// The wrap around one vertex C: the point set, C and the last side classes.
struct Wrap {
    HullPointSet& set;
    int32_t n;
    int32_t cx, cy;

    bool AtC(int32_t i) const { return set.x[i] == cx && set.y[i] == cy; }

    int SideOf(int32_t i, int32_t through) const {
        const int64_t dx = int64_t{set.x[through]} - cx, dy = int64_t{set.y[through]} - cy;
        const int64_t px = int64_t{set.x[i]} - cx, py = int64_t{set.y[i]} - cy;
        return SignOfProductDifference(py, dx, px, dy);
    }

    // Classifies every point against the line from C through `through`.
    void ClassifyAll(int32_t through) {
        set.negativeCount = 0;
        set.onLineCount = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (AtC(i)) {
                set.side[i] = kUnclassified;
                continue;
            }
            const int s = SideOf(i, through);
            set.side[i] = static_cast<int8_t>(s);
            if (s < 0) ++set.negativeCount;
            if (s == 0) ++set.onLineCount;
        }
    }

    // Classifies in index order until the first point on the negative side;
    // the points after it keep their earlier classes. True when none is negative.
    bool ClassifyUntilNegative(int32_t through) {
        set.onLineCount = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (AtC(i)) continue;
            const int s = SideOf(i, through);
            set.side[i] = static_cast<int8_t>(s);
            if (s < 0) {
                set.negativeCount = 1;
                return false;
            }
            if (s == 0) ++set.onLineCount;
        }
        set.negativeCount = 0;
        return true;
    }

    // Tries the untaken points last classified negative, in index order, until
    // one has no point on its negative side. Exact arithmetic finds one within
    // two passes; the pass budget only guarantees an end (-1: none found).
    int32_t SupportingCandidate(int32_t candidate) {
        if (set.negativeCount == 0) return candidate;
        for (int32_t pass = 0; pass < n; ++pass)
            for (int32_t p = 0; p < n; ++p)
                if (!set.taken[p] && set.side[p] == kNegative && ClassifyUntilNegative(p)) return p;
        return -1;
    }

    // Among the untaken points on the accepted line and ahead of C, the one
    // nearest to C, when strictly nearer than the candidate: points on a hull
    // edge become vertices in order. Points behind C never compete, or the
    // start vertex behind C would close the hull too early.
    int32_t NearestOnLine(int32_t candidate) const {
        const int64_t dx = int64_t{set.x[candidate]} - cx, dy = int64_t{set.y[candidate]} - cy;
        int64_t nearest = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        for (int32_t i = 0; i < n; ++i) {
            if (set.taken[i] || set.side[i] != kOnLine) continue;
            const int64_t px = int64_t{set.x[i]} - cx, py = int64_t{set.y[i]} - cy;
            if (SignOfProductDifference(px, dx, -py, dy) <= 0) continue;  // px * dx + py * dy <= 0: not ahead
            const int64_t d = (px < 0 ? -px : px) + (py < 0 ? -py : py);
            if (d < nearest) {
                nearest = d;
                candidate = i;
            }
        }
        return candidate;
    }
};

}  // namespace

int SignOfProductDifference(int64_t a, int64_t b, int64_t c, int64_t d) {
    const Product p = Multiply(a, b), q = Multiply(c, d);
    if (p.sign != q.sign) return p.sign > q.sign ? 1 : -1;
    if (p.sign == 0 || p.magnitude == q.magnitude) return 0;
    return (p.magnitude > q.magnitude) == (p.sign > 0) ? 1 : -1;
}

int32_t WrapConvexHull(HullPointSet& set) {
    const int32_t n = set.count;
    if (n < 3 || n > kHullMaxInput) return n;

    int32_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        set.taken[i] = 0;
        set.side[i] = kUnclassified;
        if (set.x[i] < set.x[start] || (set.x[i] == set.x[start] && set.y[i] < set.y[start])) start = i;
    }
    const int32_t sx = set.x[start], sy = set.y[start];
    set.hullX[0] = sx;
    set.hullY[0] = sy;
    int32_t vertices = 1;

    // Every new vertex is a point not taken before, so at most n vertices.
    while (vertices < n) {
        Wrap wrap{set, n, set.hullX[vertices - 1], set.hullY[vertices - 1]};
        const bool hasB = vertices >= 2;
        const int32_t bx = hasB ? set.hullX[vertices - 2] : 0, by = hasB ? set.hullY[vertices - 2] : 0;

        int32_t candidate = -1;
        for (int32_t i = 0; i < n && candidate < 0; ++i)
            if (!set.taken[i] && !wrap.AtC(i) && !(hasB && set.x[i] == bx && set.y[i] == by)) candidate = i;
        if (candidate < 0) break;

        wrap.ClassifyAll(candidate);
        candidate = wrap.SupportingCandidate(candidate);
        if (candidate < 0) break;
        candidate = wrap.NearestOnLine(candidate);

        const int32_t vx = set.x[candidate], vy = set.y[candidate];
        if (vx == sx && vy == sy) break;  // back at the start: closed
        set.hullX[vertices] = vx;
        set.hullY[vertices] = vy;
        ++vertices;
        // Points at the place of a vertex are taken with it: a duplicate of an
        // earlier vertex must never be a candidate again (behind C it would
        // keep the search for a candidate from ever ending).
        for (int32_t i = 0; i < n; ++i)
            if (set.x[i] == vx && set.y[i] == vy) set.taken[i] = 1;
    }

    for (int32_t i = 0; i < vertices; ++i) {
        set.x[i] = set.hullX[i];
        set.y[i] = set.hullY[i];
    }
    set.count = vertices;
    return vertices;
}

bool PointInHull(HullPointSet& set, int32_t x, int32_t y) {
    const int32_t n = set.count;
    if (n < 3 || n > kHullMaxInput) return false;
    set.x[n] = set.x[0];
    set.y[n] = set.y[0];
    bool outside = false;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t ex = int64_t{set.x[i + 1]} - set.x[i], ey = int64_t{set.y[i + 1]} - set.y[i];
        const int e = SignOfProductDifference(int64_t{y} - set.y[i], ex, int64_t{x} - set.x[i], ey);
        set.edge[i] = e;
        if (e < 0) outside = true;
    }
    return !outside;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "eval/label_layout.h"

#include <cmath>

namespace eval {

// The comparisons are strict, so boxes that merely share an edge do not overlap and labels may sit
// flush against each other.
bool Overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

namespace {

bool Inside(const Box& inner, const Box& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

std::vector<PlacedLabel> PlaceLabels(const std::vector<LabelRequest>& requests, const Box& bounds,
                                     double charWidth, double lineHeight, double pointRadius,
                                     double mergeDistance) {
    std::vector<PlacedLabel> labels;
    for (const LabelRequest& r : requests) {
        bool merged = false;
        // Distance is measured to the point that started the label, which does not move as others
        // join. With mergeDistance 4 and points at x = 0, 3 and 6, the second joins the first and
        // the third starts its own label.
        for (PlacedLabel& l : labels) {
            if (l.group == r.group && std::hypot(l.pointX - r.x, l.pointY - r.y) <= mergeDistance) {
                l.text += "," + r.text;
                merged = true;
                break;
            }
        }
        if (!merged) labels.push_back({r.text, r.group, r.x, r.y, {}});
    }

    // Built from all requests, merged ones included, before any label is placed, so an early label
    // also keeps clear of points whose labels come later.
    std::vector<Box> points;
    for (const LabelRequest& r : requests)
        points.push_back({r.x - pointRadius, r.y - pointRadius, 2 * pointRadius, 2 * pointRadius});
    std::vector<Box> taken;
    // Directions around the point: right first (where a reader looks for
    // it), then alternately above and below it, turning to the left; the
    // rings step outwards.
    constexpr int kDirections = 16;
    constexpr int kRings = 40;
    for (PlacedLabel& l : labels) {
        // The width depends on the merged text, so merging must be finished first. At charWidth 6,
        // "1,2" is 20 wide.
        const double w = charWidth * static_cast<double>(l.text.size()) + 2, h = lineHeight;
        bool placed = false;
        // Stays the choice when none of the 40 x 16 candidates is free.
        Box best{l.pointX + pointRadius + 1, l.pointY - h, w, h};
        for (int ring = 0; ring < kRings && !placed; ++ring) {
            const double distance = pointRadius + 2 + 4.0 * ring;
            for (int k = 0; k < kDirections && !placed; ++k) {
                // k = 0, 1, 2, 3, 4 gives steps 0, 1, 1, 2, 2 and so angles of 0, 22.5, -22.5, 45
                // and -45 degrees, up to 180 at k = 15. Positive angles lie above the point,
                // because y grows downwards.
                const int step = (k + 1) / 2;
                const double angle = (k % 2 ? 1.0 : -1.0) * step * (2.0 * 3.14159265358979 / kDirections);
                const double cx = l.pointX + distance * std::cos(angle), cy = l.pointY - distance * std::sin(angle);
                // The box touches (cx, cy) with its side that faces the point.
                Box b{std::cos(angle) >= -1e-9 ? cx : cx - w, std::sin(angle) >= -1e-9 ? cy - h : cy, w, h};
                // Straight above or below, neither side faces the point, so the label is centred
                // on it. The tolerance is needed because the computed cosine is not exactly zero
                // there.
                if (std::fabs(std::cos(angle)) < 1e-9) b.x = cx - w / 2;
                if (!Inside(b, bounds)) continue;
                bool clear = true;
                for (const Box& t : taken) clear = clear && !Overlap(b, t);
                for (const Box& p : points) clear = clear && !Overlap(b, p);
                if (clear) {
                    best = b;
                    placed = true;
                }
            }
        }
        l.box = best;
        // Later labels have to avoid this one, so earlier requests get the places nearest their
        // points.
        taken.push_back(best);
    }
    return labels;
}

}  // namespace eval

// SPDX-License-Identifier: Apache-2.0
// Places short labels beside the points they name (the security levels on a
// DET plot) so that no two labels overlap and no label covers a point. Labels
// of one group whose points lie on top of each other share one label: levels
// 1 and 2 at the same operating point read "1,2".
#pragma once

#include <string>
#include <vector>

namespace eval {

struct Box {
    double x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
};

bool Overlap(const Box& a, const Box& b);

struct LabelRequest {
    double x = 0, y = 0;  // the point
    int group = 0;        // labels merge only within a group (one curve)
    std::string text;
};

struct PlacedLabel {
    std::string text;  // the texts of the merged requests, joined with ","
    int group = 0;
    double pointX = 0, pointY = 0;
    Box box;  // where the text goes
};

// Labels are charWidth per character and lineHeight tall; points within
// mergeDistance of an earlier point of their group join its label. Each label
// takes the first free place, in rings of growing distance around its point,
// inside bounds and clear of every placed label and of every point (a square
// of 2 * pointRadius). Requests are taken in their order.
std::vector<PlacedLabel> PlaceLabels(const std::vector<LabelRequest>& requests, const Box& bounds,
                                     double charWidth, double lineHeight, double pointRadius,
                                     double mergeDistance);

}  // namespace eval

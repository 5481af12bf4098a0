// SPDX-License-Identifier: Apache-2.0
// Pictures of minutiae for the tool: a working image in colour with its
// minutiae (endings and bifurcations in two colours, each with a stroke in its
// direction), optionally its skeleton, two images side by side with lines
// between matched minutiae, and captions under a picture.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/feature_record.h"
#include "imageio/image_io.h"

namespace draw {

struct Colour {
    uint8_t r, g, b;
};

inline constexpr Colour kEndingColour{230, 40, 40};
inline constexpr Colour kBifurcationColour{30, 100, 240};
inline constexpr Colour kSkeletonColour{110, 205, 130};
inline constexpr Colour kBridgeColour{250, 150, 0};
inline constexpr Colour kPairColour{240, 200, 0};

// The grey image in colour, every pixel a scale x scale square.
imageio::RgbImage FromGrey(const imageio::GreyImage& grey, int scale);

// Skeleton pixels (0 ridge, 1 bridge; anything else left alone) of a w x h
// plane over a picture made by FromGrey with the same scale, placed at
// (offsetX, offsetY) picture pixels.
void DrawSkeleton(imageio::RgbImage& picture, const uint8_t* skeleton, int32_t w, int32_t h, int scale,
                  int offsetX = 0, int offsetY = 0);

// Each minutia as a small ring with a stroke in its direction.
void DrawMinutiae(imageio::RgbImage& picture, const quorvane::MinutiaList& minutiae, int scale, int offsetX = 0,
                  int offsetY = 0);

void DrawLine(imageio::RgbImage& picture, int x1, int y1, int x2, int y2, Colour colour);

// Two images side by side (first on the left), each with its minutiae, and a
// line between minutia first[i] of the left and second[i] of the right for
// every pair (i, j) = (index in a, index in b). Pairs out of range are skipped.
// A grey gap of kPairGap pixels keeps the two prints apart.
inline constexpr int kPairGap = 16;
inline constexpr Colour kGapColour{150, 150, 150};
imageio::RgbImage DrawMatchedPairs(const imageio::GreyImage& a, const quorvane::MinutiaList& minutiaeA,
                                   const imageio::GreyImage& b, const quorvane::MinutiaList& minutiaeB,
                                   const std::vector<std::pair<int, int>>& pairs, int scale);

// Text in a 5 x 7 pixel font (printable ASCII; other bytes as "?"), each
// character a cell of kCellWidth x kCellHeight font pixels, every font pixel
// a scale x scale square; (x, y) is the top-left corner of the first cell.
// Pixels outside the picture are not drawn.
inline constexpr int kCellWidth = 6, kCellHeight = 9;
void DrawText(imageio::RgbImage& picture, int x, int y, const std::string& text, Colour colour, int scale);
// Width in pixels of the text as DrawText draws it (its last column of space left out).
int TextWidth(const std::string& text, int scale);

// The picture with a caption strip below it: one line of text per entry,
// dark on light grey, each line shortened with "..." to the picture's width.
imageio::RgbImage WithCaption(const imageio::RgbImage& picture, const std::vector<std::string>& lines, int scale);

}  // namespace draw

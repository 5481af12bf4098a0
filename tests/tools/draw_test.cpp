// SPDX-License-Identifier: Apache-2.0
// The tool's pictures: text in the 5 x 7 font, the caption strip under a
// picture, the gap between the two prints of a matched pair.
#if defined(QUORVANE_HAVE_DRAW)

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "draw.h"

namespace {

imageio::RgbImage Blank(int32_t w, int32_t h, uint8_t value) {
    imageio::RgbImage p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, value);
    return p;
}

const uint8_t* At(const imageio::RgbImage& p, int x, int y) {
    return &p.pixels[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 3];
}

// Pixels of colour c in the rectangle [x0, x1) x [y0, y1).
int Count(const imageio::RgbImage& p, int x0, int y0, int x1, int y1, draw::Colour c) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* v = At(p, x, y);
            n += v[0] == c.r && v[1] == c.g && v[2] == c.b;
        }
    return n;
}

TEST(DrawText, GlyphsInTheirCells) {
    constexpr draw::Colour ink{10, 20, 30};
    imageio::RgbImage p = Blank(60, 20, 255);
    draw::DrawText(p, 0, 0, "1 l", ink, 2);
    EXPECT_EQ(draw::TextWidth("1 l", 2), (3 * draw::kCellWidth - 1) * 2);
    // "1": a stem, a flag and a foot, 10 font pixels of 2 x 2 each.
    EXPECT_EQ(Count(p, 0, 0, 12, 18, ink), 10 * 4);
    EXPECT_EQ(Count(p, 12, 0, 24, 18, ink), 0);  // the space
    EXPECT_GT(Count(p, 24, 0, 36, 18, ink), 0);
    // Text past the picture's edge is cut, not written beyond it.
    imageio::RgbImage small = Blank(8, 8, 255);
    draw::DrawText(small, 4, 4, "WWW", ink, 3);
    EXPECT_GT(Count(small, 0, 0, 8, 8, ink), 0);
    EXPECT_EQ(small.pixels.size(), 8u * 8u * 3u);
    // A byte outside printable ASCII draws as "?".
    imageio::RgbImage a = Blank(6, 9, 255), b = Blank(6, 9, 255);
    draw::DrawText(a, 0, 0, "\xe9", ink, 1);
    draw::DrawText(b, 0, 0, "?", ink, 1);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(DrawText, CaptionStripUnderThePicture) {
    const imageio::RgbImage picture = Blank(200, 50, 90);
    const imageio::RgbImage out =
        draw::WithCaption(picture, {"left 1_1.png   right 1_2.png", "score 812   23 paired minutiae"}, 2);
    EXPECT_EQ(out.width, 200);
    ASSERT_GT(out.height, 50 + 2 * draw::kCellHeight * 2);
    // The picture above is untouched; the strip below carries dark text on light grey.
    EXPECT_EQ(Count(out, 0, 0, 200, 50, {90, 90, 90}), 200 * 50);
    EXPECT_GT(Count(out, 0, 50, 200, out.height, {20, 20, 20}), 100);
    EXPECT_GT(Count(out, 0, 50, 200, out.height, {235, 235, 235}), 1000);
    // A line too long for the width ends in "..." and leaves the right margin clear.
    const imageio::RgbImage cut = draw::WithCaption(picture, {std::string(80, 'M')}, 2);
    EXPECT_EQ(Count(cut, 200 - 8, 50, 200, cut.height, {20, 20, 20}), 0);
    EXPECT_EQ(draw::WithCaption(picture, {}, 2).pixels, picture.pixels);
}

TEST(DrawText, MatchedPairHasAGapBetweenThePrints) {
    imageio::GreyImage a{30, 20, std::vector<uint8_t>(600, 255)}, b{30, 20, std::vector<uint8_t>(600, 255)};
    quorvane::MinutiaList none{};
    const imageio::RgbImage p = draw::DrawMatchedPairs(a, none, b, none, {}, 2);
    EXPECT_EQ(p.width, 60 + draw::kPairGap + 60);
    EXPECT_EQ(Count(p, 60, 0, 60 + draw::kPairGap, p.height, draw::kGapColour), draw::kPairGap * p.height);
    EXPECT_EQ(Count(p, 0, 0, 60, p.height, draw::kGapColour), 0);
}

}  // namespace

#endif  // QUORVANE_HAVE_DRAW

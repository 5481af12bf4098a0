// SPDX-License-Identifier: Apache-2.0
// ThinRidges and its tables.
#include <gtest/gtest.h>

#include "image/ridge_steps.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

Image Bar(int w, int h, int x0, int x1, int y0, int y1) {
    Image im = testutil::Uniform(w, h, 255);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) im.at(x, y) = 0;
    return im;
}

TEST(ThinningTables, ThirtyFourCodesEach) {
    for (const auto& t : ThinningTables) {
        int n = 0;
        for (uint8_t v : t) n += v;
        EXPECT_EQ(n, 34);
    }
    for (int code : {63, 243, 127, 191, 247, 251, 222, 237, 255}) {
        EXPECT_EQ(ThinningTables[0][static_cast<size_t>(code)], 0) << code;
        EXPECT_EQ(ThinningTables[1][static_cast<size_t>(code)], 0) << code;
    }
    for (int code : {87, 181, 107, 186}) EXPECT_EQ(ThinningTables[0][static_cast<size_t>(code)], 1) << code;
}

TEST(ThinRidges, OnePixelLinesAndIsolatedPixelsStay) {
    Image in = testutil::Uniform(30, 30, 255);
    for (int x = 3; x < 12; ++x) in.at(x, 4) = 0;       // horizontal
    for (int y = 8; y < 20; ++y) in.at(4, y) = 0;       // vertical
    for (int k = 0; k < 8; ++k) in.at(15 + k, 10 + k) = 0;  // diagonal
    in.at(25, 25) = 0;                                  // isolated
    EXPECT_EQ(testutil::Apply(ThinRidges, in).p, in.p);
}

TEST(ThinRidges, BarsThinToTheirKnownLines) {
    struct Case {
        Image in, expected;
    } cases[] = {
        {Bar(20, 12, 2, 13, 4, 6), Bar(20, 12, 4, 13, 5, 5)},   // 3 x 12 bar: middle row, columns 4..13
        {Bar(20, 12, 2, 13, 4, 5), Bar(20, 12, 3, 12, 5, 5)},   // 2 x 12 bar: lower row, columns 3..12
        {Bar(12, 16, 4, 6, 2, 9), Bar(12, 16, 5, 5, 4, 9)},     // 3 x 8 vertical: middle column, rows 4..9
        {Bar(8, 8, 3, 4, 3, 4), testutil::Uniform(8, 8, 255)},  // 2 x 2 square vanishes
        {testutil::Uniform(9, 9, 255), testutil::Uniform(9, 9, 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(testutil::Apply(ThinRidges, c.in).p, c.expected.p);
}

int Thickness(const Image& im, int x) {
    int n = 0;
    for (int y = 0; y < im.h; ++y) n += im.at(x, y) == 0;
    return n;
}

TEST(ThinRidges, ThickBarsAndTheSixPassLimit) {
    const Image five = testutil::Apply(ThinRidges, Bar(40, 20, 3, 36, 5, 9));
    EXPECT_EQ(Thickness(five, 20), 1);
    // Each pass peels one pixel from either side: 5 -> 3 -> 1 in two passes
    // (a third finds nothing), but 16 -> 4 after the sixth and last pass.
    const Image sixteen = testutil::Apply(ThinRidges, Bar(60, 30, 3, 56, 5, 20));
    EXPECT_EQ(Thickness(sixteen, 30), 4);
}

// Random binary images of widths around the 64-pixel words of the bit form,
// and grey images (the byte form), against the plain rendering.
TEST(ThinRidges, AgreesWithThePlainRendering) {
    uint32_t seed = 1;
    for (int w : {5, 63, 64, 65, 127, 130, 212})
        for (int h : {5, 9, 40}) {
            Image binary = testutil::Noise(w, h, seed++);
            for (auto& v : binary.p) v = v < 150 ? 0 : 255;
            Image expected = binary;
            reference::Thin(expected);
            EXPECT_EQ(testutil::Apply(ThinRidges, binary).p, expected.p) << w << "x" << h;
            Image grey = testutil::Noise(w, h, seed++);
            for (auto& v : grey.p) v = v < 90 ? 0 : v;  // black pixels among grey ones
            expected = grey;
            reference::Thin(expected);
            EXPECT_EQ(testutil::Apply(ThinRidges, grey).p, expected.p) << "grey " << w << "x" << h;
        }
}

TEST(ThinRidges, FrameIsNeverChanged) {
    const Image in = testutil::Uniform(12, 10, 0);
    const Image out = testutil::Apply(ThinRidges, in);
    for (int x = 0; x < in.w; ++x) EXPECT_TRUE(out.at(x, 0) == 0 && out.at(x, in.h - 1) == 0);
    for (int y = 0; y < in.h; ++y) EXPECT_TRUE(out.at(0, y) == 0 && out.at(in.w - 1, y) == 0);
}

}  // namespace
}  // namespace quorvane

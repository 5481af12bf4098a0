// SPDX-License-Identifier: Apache-2.0
// BinarizeByRing, BinarizeByLocalMean and MajorityFilter3x3.
#include <gtest/gtest.h>

#include "image/ridge_steps.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Apply;
using testutil::Image;

// Looks only at the band of the given width along the four edges; what lies inside it may hold any
// value.
bool FrameIsWhite(const Image& im, int width) {
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            if ((x < width || y < width || x >= im.w - width || y >= im.h - width) && im.at(x, y) != 255) return false;
    return true;
}

// One grey level is enough to make a ridge, while a pixel equal to its surroundings stays white.
// The neighbours of the dark pixel must not turn black either.
TEST(BinarizeByRing, UniformIsValleyAndADarkerPixelIsRidge) {
    const Image flat = testutil::Uniform(40, 30, 100);
    EXPECT_EQ(Apply(BinarizeByRing, flat).p, testutil::Uniform(40, 30, 255).p);
    Image in = flat;
    in.at(20, 15) = 99;
    const Image out = Apply(BinarizeByRing, in);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) ASSERT_EQ(out.at(x, y), x == 20 && y == 15 ? 0 : 255) << x << "," << y;
}

TEST(BinarizeByRing, ThreePixelWhiteFrame) {
    const Image out = Apply(BinarizeByRing, testutil::Noise(37, 23, 4));
    EXPECT_TRUE(FrameIsWhite(out, 3));
    int black = 0;
    for (uint8_t v : out.p) {
        ASSERT_TRUE(v == 0 || v == 255);
        black += v == 0;
    }
    // Without this an image left entirely white would pass.
    EXPECT_GT(black, 0);
}

TEST(BinarizeByLocalMean, UniformIsWhiteAndAStepEdgeDarkensItsLowSide) {
    EXPECT_EQ(Apply(BinarizeByLocalMean, testutil::Uniform(30, 30, 77)).p, testutil::Uniform(30, 30, 255).p);
    Image in = testutil::Uniform(40, 40, 200);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) in.at(x, y) = 100;
    const Image out = Apply(BinarizeByLocalMean, in);
    // Rows 15 to 19 are the low rows whose mean takes in some of the 200s from row 20 on, which
    // lifts it above 100. Row 14 sees only 100s, equals its mean and stays white.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(out.at(x, y), y >= 15 && y < 20 ? 0 : 255) << x << "," << y;
}

TEST(MajorityFilter3x3, SpecksFlipAndThickLinesStay) {
    Image in = testutil::Uniform(20, 20, 255);
    in.at(5, 5) = 0;                                    // single black pixel
    for (int x = 0; x < 20; ++x) in.at(x, 10) = 0;      // line one pixel wide
    for (int x = 0; x < 20; ++x) in.at(x, 14) = in.at(x, 15) = 0;  // two pixels wide
    Image out = Apply(MajorityFilter3x3, in);
    EXPECT_EQ(out.at(5, 5), 255);
    // The first and last columns are left out because the filter whitens its frame.
    for (int x = 1; x < 19; ++x) {
        EXPECT_EQ(out.at(x, 10), 255) << x;
        EXPECT_EQ(out.at(x, 14), 0) << x;
        EXPECT_EQ(out.at(x, 15), 0) << x;
    }
    Image dark = testutil::Uniform(9, 9, 0);
    dark.at(4, 4) = 255;
    out = Apply(MajorityFilter3x3, dark);
    EXPECT_EQ(out.at(4, 4), 0);
}

TEST(MajorityFilter3x3, WhiteFrameWhateverWasThere) {
    const Image out = Apply(MajorityFilter3x3, testutil::Uniform(17, 11, 0));
    EXPECT_TRUE(FrameIsWhite(out, 1));
    // The votes must come from the input: at (1, 1) the whitened frame would supply 5 white pixels
    // of 9 and flip it.
    for (int y = 1; y < 10; ++y)
        for (int x = 1; x < 16; ++x) ASSERT_EQ(out.at(x, y), 0);
}

}  // namespace
}  // namespace quorvane

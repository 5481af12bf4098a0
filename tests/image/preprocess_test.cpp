// SPDX-License-Identifier: Apache-2.0
// The three preprocessing filters: their arithmetic at known pixels, the
// contrast filter's size guard, and untouched borders.
#include <gtest/gtest.h>

#include "image/preprocess.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

// Runs three in-place image filters through one helper and compares whole images or known pixels
// with values worked out by hand. Flat images must come back unchanged, single bright pixels show
// divisors and weights, and alternating columns drive the contrast filter to both ends of its
// range. Noise images serve where the question is whether a filter touched the pixels, since a
// flat image would look the same either way.
TEST(Preprocess, UniformImagePassesAllThreeUnchanged) {
    for (auto [w, h] : {std::pair{212, 279}, std::pair{13, 5}, std::pair{1, 1}, std::pair{300, 300}})
        for (int v : {0, 77, 255}) {
            const Image in = testutil::Uniform(w, h, static_cast<uint8_t>(v));
            EXPECT_EQ(testutil::ApplyFilter(MeanFilter3x3, in).p, in.p);
            EXPECT_EQ(testutil::ApplyFilter(NormalizeLocalContrast, in).p, in.p);
            EXPECT_EQ(testutil::ApplyFilter(WeightedSmooth3x3, in).p, in.p);
        }
}

TEST(MeanFilter3x3, CornersAverageFourEdgesSix) {
    Image in = testutil::Uniform(20, 10, 0);
    in.at(0, 0) = 240;
    in.at(19, 9) = 240;
    in.at(10, 0) = 240;
    const Image out = testutil::ApplyFilter(MeanFilter3x3, in);
    EXPECT_EQ(out.at(0, 0), 60);   // corner: 4 pixels
    EXPECT_EQ(out.at(1, 0), 40);   // edge: 6 pixels
    EXPECT_EQ(out.at(0, 1), 40);   // edge pixel below the corner: 6 pixels
    // The quotient is cut, not rounded: 240 / 9 = 26.67 gives 26.
    EXPECT_EQ(out.at(1, 1), 26);   // inside: 9 pixels
    EXPECT_EQ(out.at(19, 9), 60);
    EXPECT_EQ(out.at(10, 0), 40);
    EXPECT_EQ(out.at(10, 1), 26);
}

TEST(NormalizeLocalContrast, PixelsAtTheLimitsGoToBlackAndWhite) {
    // Columns alternate 100 and 199: inside, a 100 pixel sees m = 144, s = 44,
    // so it equals lo; a 199 pixel sees m = 155, s = 44, so it equals hi.
    Image in = testutil::Uniform(40, 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) in.at(x, y) = x % 2 ? 199 : 100;
    const Image out = testutil::ApplyFilter(NormalizeLocalContrast, in);
    // The check stays 8 pixels away from every side, because the means worked out above hold for
    // neighbourhoods that lie inside the image.
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 32; ++x) ASSERT_EQ(out.at(x, y), x % 2 ? 255 : 0) << x << "," << y;
}

TEST(NormalizeLocalContrast, SizeGuard) {
    struct Case {
        int w, h;
        bool processed;
    } cases[] = {{320, 320, false}, {256, 360, true}, {212, 279, true},
                 {400, 234, true},  // exactly 102400
                 {400, 235, false}, {4000, 5, true}, {6000, 3, false}};
    for (const Case& c : cases) {
        const Image in = testutil::Noise(c.w, c.h, 3);
        // A refused size shows as output equal to input. The pixel count alone does not decide:
        // 400 x 234 is 93600 pixels and is processed, while 6000 x 3 is 18000 and is refused.
        EXPECT_EQ(testutil::ApplyFilter(NormalizeLocalContrast, in).p != in.p, c.processed) << c.w << "x" << c.h;
    }
}

TEST(WeightedSmooth3x3, BrightPixelSpreadsWithTheWeights) {
    Image in = testutil::Uniform(9, 9, 0);
    in.at(4, 4) = 240;
    const Image out = testutil::ApplyFilter(WeightedSmooth3x3, in);
    // The centre keeps 3/5 of 240, and the nine results add up to the input again: 144 + 4 * 14 +
    // 4 * 10 = 240.
    EXPECT_EQ(out.at(4, 4), 144);
    for (auto [x, y] : {std::pair{3, 4}, std::pair{5, 4}, std::pair{4, 3}, std::pair{4, 5}}) EXPECT_EQ(out.at(x, y), 14);
    for (auto [x, y] : {std::pair{3, 3}, std::pair{5, 3}, std::pair{3, 5}, std::pair{5, 5}}) EXPECT_EQ(out.at(x, y), 10);
}

TEST(WeightedSmooth3x3, OutermostRowsAndColumnsAreUntouched) {
    const Image in = testutil::Noise(31, 17, 5);
    const Image out = testutil::ApplyFilter(WeightedSmooth3x3, in);
    for (int x = 0; x < in.w; ++x) {
        EXPECT_EQ(out.at(x, 0), in.at(x, 0));
        EXPECT_EQ(out.at(x, in.h - 1), in.at(x, in.h - 1));
    }
    for (int y = 0; y < in.h; ++y) {
        EXPECT_EQ(out.at(0, y), in.at(0, y));
        EXPECT_EQ(out.at(in.w - 1, y), in.at(in.w - 1, y));
    }
    // Without this, a filter that did nothing would pass the border checks.
    EXPECT_NE(out.p, in.p);
}

}  // namespace
}  // namespace quorvane

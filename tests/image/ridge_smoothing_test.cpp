// SPDX-License-Identifier: Apache-2.0
// SmoothAlongRidges and its RidgeTapTable.
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/ridge_pipeline.h"
#include "image/ridge_steps.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

// Checks the table of line-shaped smoothing kernels, one row for each of 120 orientations, and
// then the filter that picks a row by the orientation of a pixel's block. The table tests
// establish the weight sum and the symmetries between rows. The filter tests build on them: the
// weights of row 0 and row 60 give the expected values for a dot and for pixels near the top edge.
// The orientation plane must be filled before the filter runs.
TEST(RidgeTapTable, RowsSumTo256AndStayWithinFive) {
    for (int o = 0; o < 120; ++o) {
        const RidgeTapRow& r = RidgeTapTable[static_cast<size_t>(o)];
        ASSERT_TRUE(r.count >= 5 && r.count <= 7) << o;
        int sum = r.centre;
        for (int k = 0; k < r.count; ++k) {
            // A row stores one half of its line; each tap also stands for the point opposite the
            // centre, so its weight counts twice. Row 0 has centre 26 and five taps of 23: 26 + 2
            // * 115 = 256.
            sum += 2 * r.taps[k].weight;
            EXPECT_LE(std::abs(r.taps[k].dx), 5) << o;
            EXPECT_LE(std::abs(r.taps[k].dy), 5) << o;
            EXPECT_GT(r.taps[k].weight, 0) << o;
        }
        EXPECT_EQ(sum, 256) << o;
    }
}

// Tells whether row a is row b after an optional exchange of the axes followed by the signs mx and
// my. Taps are compared index by index, so the same taps in another order do not match.
bool SameTaps(const RidgeTapRow& a, const RidgeTapRow& b, int mx, int my, bool swap) {
    if (a.count != b.count || a.centre != b.centre) return false;
    for (int k = 0; k < a.count; ++k) {
        const int dx = swap ? b.taps[k].dy : b.taps[k].dx, dy = swap ? b.taps[k].dx : b.taps[k].dy;
        if (a.taps[k].dx != mx * dx || a.taps[k].dy != my * dy || a.taps[k].weight != b.taps[k].weight) return false;
    }
    return true;
}

TEST(RidgeTapTable, MirroredRows) {
    const auto& T = RidgeTapTable;
    // Rows 31 to 60 mirror rows 29 down to 0 in the diagonal: 45 pairs with 15, and 60 with 0.
    for (size_t o = 31; o <= 60; ++o) EXPECT_TRUE(SameTaps(T[o], T[60 - o], 1, 1, true)) << o;
    // The rest mirror in the vertical axis by negating dx: 90 pairs with 30, and 119 with 1.
    for (size_t o = 61; o < 120; ++o) EXPECT_TRUE(SameTaps(T[o], T[120 - o], -1, 1, false)) << o;
    EXPECT_TRUE(SameTaps(T[30], T[30], 1, 1, false));
    // The diagonal row is its own mirror in the diagonal (as a set of taps).
    int mirrored = 0;
    // Pairs are searched across all indices, because the mirrored tap may stand at another place
    // in the row. A tap such as (1, 1) is its own partner.
    for (int k = 0; k < T[30].count; ++k)
        for (int m = 0; m < T[30].count; ++m)
            if (T[30].taps[k].dx == T[30].taps[m].dy && T[30].taps[k].dy == T[30].taps[m].dx &&
                T[30].taps[k].weight == T[30].taps[m].weight)
                ++mirrored;
    EXPECT_EQ(mirrored, T[30].count);
    // Lines: 0 along x, 60 along y, 30 along (1, 1), 90 along (-1, 1).
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(T[0].taps[k].dy, 0);
        EXPECT_EQ(T[60].taps[k].dx, 0);
        EXPECT_EQ(T[60].taps[k].dy, k + 1);
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(T[30].taps[k].dx, k + 1);
        EXPECT_EQ(T[30].taps[k].dy, k + 1);
        EXPECT_EQ(T[90].taps[k].dx, -(k + 1));
        EXPECT_EQ(T[90].taps[k].dy, k + 1);
    }
    // A derived row: 45 is row 15 with the axes exchanged.
    EXPECT_EQ(T[45].taps[6].dx, 2);
    EXPECT_EQ(T[45].taps[6].dy, 5);
    EXPECT_EQ(T[45].taps[6].weight, 15);
}

// Smooths `in` with every block given the orientation o (or random ones).
Image Smooth(const Image& in, int o, uint32_t seed = 0) {
    auto work = testutil::NewWorkArea();
    testutil::Put(*work, in);
    const ExtractionPlanes p = ExtractionPlanesOf(*work, in.w, in.h);
    // A fixed seed makes the random blocks repeatable. A negative o selects them: orientations 0
    // to 119, about half with the background bit, so masked blocks are covered too.
    std::srand(seed);
    for (int b = 0; b < p.grid.bw * p.grid.bh; ++b)
        p.orientation.blocks[b] = static_cast<uint8_t>(o >= 0 ? o : std::rand() % 120 | (std::rand() % 2 ? 128 : 0));
    SmoothAlongRidges(p.image, p.orientation, p.scratch);
    return testutil::Get(*work, in.w, in.h);
}

TEST(SmoothAlongRidges, UniformStaysUniform) {
    const Image in = testutil::Uniform(212, 279, 173);
    // Whichever row a block selects, a weighted mean of equal values is that value, provided the
    // weights and the divisor agree.
    EXPECT_EQ(Smooth(in, -1, 5).p, in.p);
    EXPECT_EQ(Smooth(testutil::Uniform(13, 9, 9), -1, 6).p, testutil::Uniform(13, 9, 9).p);
}

TEST(SmoothAlongRidges, HorizontalStripesUnderOrientationZeroPass) {
    Image in = testutil::Uniform(212, 279, 0);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) in.at(x, y) = static_cast<uint8_t>((y * 41) % 256);
    // Row 0 has no vertical offset, so every tap reads the pixel's own stripe.
    EXPECT_EQ(Smooth(in, 0).p, in.p);
}

TEST(SmoothAlongRidges, DotSpreadsAlongTheLine) {
    Image in = testutil::Uniform(60, 40, 0);
    in.at(30, 20) = 255;
    const Image out = Smooth(in, 0);
    int nonZero = 0;
    for (uint8_t v : out.p) nonZero += v != 0;
    // The centre and five pixels on each side see the dot through one of their taps.
    EXPECT_EQ(nonZero, 11);
    // Division cuts: 6630 / 256 gives 25 here, and 5865 / 256 gives 22 for the neighbours.
    EXPECT_EQ(out.at(30, 20), 26 * 255 / 256);
    for (int d = 1; d <= 5; ++d) {
        EXPECT_EQ(out.at(30 - d, 20), 23 * 255 / 256);
        EXPECT_EQ(out.at(30 + d, 20), 23 * 255 / 256);
    }
}

TEST(SmoothAlongRidges, TapsOutsideTheImageLeaveTheDivisor) {
    // Vertical line under orientation 60; rows carry 10 * y.
    Image in = testutil::Uniform(40, 40, 0);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) in.at(x, y) = static_cast<uint8_t>(10 * y > 250 ? 250 : 10 * y);
    // Row 60 has centre 26 and five taps of 23 on each side. A tap outside the image drops out of
    // both the sum and the divisor, so row 1 gives 4860 / 164 = 29 and row 2 gives 6500 / 187 =
    // 34.
    const Image out = Smooth(in, 60);
    // Row 1: taps (0, -2)..(0, -5) fall outside, divisor 26 + 23 * 6 = 164.
    const int row1 = (26 * 10 + 23 * (0 + 20 + 30 + 40 + 50 + 60)) / 164;
    // Row 2: (0, -3)..(0, -5) outside, divisor 26 + 23 * 7 = 187.
    const int row2 = (26 * 20 + 23 * (10 + 0 + 30 + 40 + 50 + 60 + 70)) / 187;
    // The blocks of a 40-pixel width cover columns 1 to 36; the others keep their input.
    for (int x = 1; x <= 36; ++x) {
        EXPECT_EQ(out.at(x, 1), row1) << x;
        EXPECT_EQ(out.at(x, 2), row2) << x;
        EXPECT_EQ(out.at(x, 0), 0);
    }
    EXPECT_EQ(out.at(5, 10), 100);  // inside: the line is symmetric around the pixel
}

TEST(SmoothAlongRidges, PixelsOutsideTheBlocksAreUnchanged) {
    const Image in = testutil::Noise(212, 279, 21);
    const Image out = Smooth(in, -1, 3);
    // Blocks are 4 pixels wide and start at pixel 1, so 52 x 69 of them end at column 208 and row
    // 276.
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            if (y == 0 || x == 0 || y > 276 || x > 208) {
                ASSERT_EQ(out.at(x, y), in.at(x, y)) << x << "," << y;
            }
    EXPECT_NE(out.p, in.p);
}

}  // namespace
}  // namespace quorvane

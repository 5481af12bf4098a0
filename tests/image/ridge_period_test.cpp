// SPDX-License-Identifier: Apache-2.0
// EstimateRidgePeriod: measurement codes, averaging, hole filling, and the
// profile tables.
#include <gtest/gtest.h>

#include <cmath>

#include "image/ridge_pipeline.h"
#include "image/ridge_steps.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

TEST(ProfileTables, ClassesOffsetsAndSteps) {
    // round(16 o / 120) mod 16: 116 still rounds to 15; 117..119 wrap to 0.
    const struct {
        int o, c;
    } classes[] = {{0, 0}, {3, 0}, {4, 1}, {11, 1}, {12, 2}, {18, 2}, {19, 3}, {60, 8},
                   {112, 15}, {116, 15}, {117, 0}, {119, 0}};
    for (auto c : classes) EXPECT_EQ(ProfileClass(c.o), c.c) << c.o;
    for (int o = 0; o < 120; ++o) EXPECT_EQ(ProfileClass(o), static_cast<int>(std::lround(16.0 * o / 120.0)) % 16);

    auto Offsets = [](int c) {
        std::vector<std::pair<int, int>> v;
        for (int k = 0; k < 10; ++k) v.emplace_back(ProfileOffsetTable[c][k][0], ProfileOffsetTable[c][k][1]);
        return v;
    };
    std::vector<std::pair<int, int>> c0, c8, c4, c12;
    for (int k = 1; k <= 10; ++k) {
        c0.emplace_back(0, -k);
        c8.emplace_back(k, 0);
        c4.emplace_back(k, -k);
        c12.emplace_back(k, k);
    }
    EXPECT_EQ(Offsets(0), c0);
    EXPECT_EQ(Offsets(8), c8);
    EXPECT_EQ(Offsets(4), c4);
    EXPECT_EQ(Offsets(12), c12);
    const std::vector<std::pair<int, int>> c2 = {{0, -1}, {1, -2}, {1, -3}, {2, -4}, {2, -5},
                                                 {2, -6}, {3, -7}, {3, -8}, {4, -9}, {4, -10}};
    EXPECT_EQ(Offsets(2), c2);
    const int steps[8] = {32, 33, 34, 39, 45, 39, 34, 33};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(ProfileStepTable[c], steps[c % 8]) << c;
        const double len = std::hypot(ProfileOffsetTable[c][9][0], ProfileOffsetTable[c][9][1]);
        EXPECT_EQ(ProfileStepTable[c], std::lround(32.0 * len / 10.0)) << c;
    }
}

struct Periods {
    int bw, bh;
    std::vector<uint8_t> map;
    int at(int i, int j) const { return map[static_cast<size_t>(i * bw + j)]; }
};

// Runs the step on `in` with the given OrientationMap bytes.
Periods Period(const Image& in, const std::vector<uint8_t>& orientation) {
    auto work = testutil::NewWorkArea();
    testutil::Put(*work, in);
    const ExtractionPlanes p = ExtractionPlanesOf(*work, in.w, in.h);
    std::copy(orientation.begin(), orientation.end(), p.orientation.blocks);
    EstimateRidgePeriod(p.image, p.orientation, p.period, p.scratch);
    EXPECT_EQ(testutil::Get(*work, in.w, in.h).p, in.p);
    EXPECT_TRUE(std::equal(orientation.begin(), orientation.end(), p.orientation.blocks));
    const int n = p.grid.bw * p.grid.bh;
    return {p.grid.bw, p.grid.bh, std::vector<uint8_t>(p.period.blocks, p.period.blocks + n)};
}

Image VerticalRidges(int w, int h, int period) {
    Image im = testutil::Uniform(w, h, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.at(x, y) = x % period < period / 2 ? 0 : 255;
    return im;
}

TEST(EstimateRidgePeriod, VerticalRidgesEightApart) {
    const Periods r = Period(VerticalRidges(212, 279, 8), std::vector<uint8_t>(52 * 69, 60));
    for (uint8_t v : r.map) ASSERT_EQ(v, 16);  // code 4 everywhere: 4 + 16 / 4 = 8 pixels
}

TEST(EstimateRidgePeriod, OnlyForegroundBlocksAndNoHolesRemain) {
    std::vector<uint8_t> orient(52 * 69, 60);
    for (size_t b = 0; b < orient.size(); b += 7) orient[b] |= 128;
    const Periods r = Period(VerticalRidges(212, 279, 10), orient);
    for (size_t b = 0; b < orient.size(); ++b) {
        if (orient[b] & 128)
            ASSERT_EQ(r.map[b], 0);
        else
            ASSERT_TRUE(r.map[b] >= 4 && r.map[b] <= 36) << int(r.map[b]);
    }
}

// One or two foreground blocks on a background grid show the codes: a lone
// measured block averages only its own code (value 4 * code).
std::vector<uint8_t> Background(int bw, int bh) { return std::vector<uint8_t>(static_cast<size_t>(bw * bh), 128 | 60); }

TEST(EstimateRidgePeriod, DiagonalProfileOfClassFour) {
    // Ridges along (1, 1), profile along (1, -1): sample m lies at
    // u = x - y = 2 (m - 10) from the centre; bright where m mod 6 is 2..4,
    // so rising steps are at samples 1, 7, 13 and 19.
    const int i = 10, j = 10, x0 = 4 * j + 3, y0 = 4 * i + 3;
    Image in = testutil::Uniform(212, 279, 0);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            const int u = (x - x0) - (y - y0);
            const int m = static_cast<int>(std::floor(u / 2.0)) + 10;
            const int r = ((m % 6) + 6) % 6;
            in.at(x, y) = r >= 2 && r <= 4 ? 255 : 0;
        }
    std::vector<uint8_t> orient = Background(52, 69);
    orient[static_cast<size_t>(i * 52 + j)] = 30;  // class 4
    const Periods r = Period(in, orient);
    EXPECT_EQ(r.at(i, j), 16);  // v = (18 * 45 + 1) / 3 = 270, (270 + 16) / 32 = 8, code 4
}

TEST(EstimateRidgePeriod, FewerThanTwoRisingStepsIsTheWidestCode) {
    // Block A (row 10) sees one rising step, block B (row 12) ridges 8 apart:
    // both average codes 9 and 4: (1 + 4 * 13) / 2 = 26.
    Image in = testutil::Uniform(212, 279, 255);
    for (int x = 0; x < in.w; ++x) {
        in.at(x, 43) = x < 45 ? 0 : 255;
        in.at(x, 51) = x % 8 < 4 ? 0 : 255;
    }
    std::vector<uint8_t> orient = Background(52, 69);
    orient[10 * 52 + 10] = 60;
    orient[12 * 52 + 10] = 60;
    const Periods r = Period(in, orient);
    EXPECT_EQ(r.at(10, 10), 26);
    EXPECT_EQ(r.at(12, 10), 26);
}

TEST(EstimateRidgePeriod, UnmeasuredPositionsAndHoleFilling) {
    const Image in = VerticalRidges(212, 279, 8);  // a measured block gets 16
    struct Case {
        int i, j, expected;
    } lone[] = {
        {10, 10, 16},  // measured
        {11, 10, 36},  // odd block row: never measured, a hole, nothing near
        {10, 11, 36},  // odd block column
        {0, 10, 36},   // outermost block rows and columns
        {1, 10, 36},
        {10, 50, 36},  // bw - 2 = 50 is even but among the two outermost
        {68, 10, 36},
    };
    for (const Case& c : lone) {
        std::vector<uint8_t> orient = Background(52, 69);
        orient[static_cast<size_t>(c.i * 52 + c.j)] = 60;
        EXPECT_EQ(Period(in, orient).at(c.i, c.j), c.expected) << c.i << "," << c.j;
    }
    // (10, 14) and (10, 16) see no measured block in their windows; the first
    // takes the value 4 to its left, the second the one filled just before.
    std::vector<uint8_t> orient = Background(52, 69);
    for (int j : {10, 14, 16}) orient[static_cast<size_t>(10 * 52 + j)] = 60;
    const Periods r = Period(in, orient);
    EXPECT_EQ(r.at(10, 10), 16);
    EXPECT_EQ(r.at(10, 14), 16);
    EXPECT_EQ(r.at(10, 16), 16);
    EXPECT_EQ(r.at(10, 12), 0);  // background
}

TEST(EstimateRidgePeriod, SamplesBeyondTheImageReadTheNearestPixel) {
    // 45 x 45: w - 1 and h - 1 are multiples of 4, so profiles of the last
    // measured blocks reach one pixel past the edge. Ridges along the image
    // make the clamped sample equal to its neighbour.
    const Image in = VerticalRidges(45, 45, 8);
    const Periods r = Period(in, std::vector<uint8_t>(11 * 11, 60));
    for (uint8_t v : r.map) EXPECT_TRUE(v >= 4 && v <= 36);
}

}  // namespace
}  // namespace quorvane

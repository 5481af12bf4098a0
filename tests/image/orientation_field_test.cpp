// SPDX-License-Identifier: Apache-2.0
// EstimateOrientationField and its pieces: the half-angle table, the
// quantisation and its fold, the contrast table and class, and the mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image/orientation_batch.h"
#include "image/ridge_pipeline.h"
#include "image/ridge_steps.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

TEST(HalfAngleTable, EntriesAreHalfAnglesInOrientationSteps) {
    EXPECT_EQ(HalfAngleTable[0][0], 30);
    for (int b = 1; b < 50; ++b) EXPECT_EQ(HalfAngleTable[0][b], 0);
    for (int c = 1; c < 50; ++c) EXPECT_EQ(HalfAngleTable[c][0], 30);
    for (int k = 1; k < 50; ++k) EXPECT_EQ(HalfAngleTable[k][k], 15);
    EXPECT_EQ(HalfAngleTable[1][2], 9);    // atan(1/2) * 60 / pi = 8.85
    EXPECT_EQ(HalfAngleTable[49][1], 30);  // 29.61
    for (int c = 0; c < 50; ++c)
        for (int b = 0; b < 50; ++b) ASSERT_LE(HalfAngleTable[c][b], 30);
}

TEST(QuantizeOrientation, FoldsByTheSignsAndTurnsAcrossTheGradient) {
    struct Case {
        int32_t sxx, syy, sxy, expected;
    } cases[] = {
        {0, 1000, 0, 0},       // horizontal ridges: gradient along y, fold 60
        {1000, 0, 0, 60},      // vertical ridges, fold 0
        {500, 500, -500, 30},  // ridges along (1, 1): fold 60 + 30
        {500, 500, 500, 90},   // ridges along (1, -1): fold 60 - 30
        {0, 0, 0, 30},         // no gradient: entry [0][0], fold 90
        // b = 49, c = 29 after scaling, a = HalfAngleTable[29][49] = 10:
        {1000, 0, -300, 50},  // d > 0, SXY < 0: 120 - a
        {0, 1000, 300, 110},  // d <= 0, SXY > 0: 60 - a
        {0, 1000, -300, 10},  // d <= 0, SXY <= 0: 60 + a
        {1000, 0, 1, 60},     // d > 0, SXY >= 0: a, with c scaled to 0
    };
    EXPECT_EQ(HalfAngleTable[29][49], 10);
    for (const Case& c : cases)
        EXPECT_EQ(QuantizeOrientation(c.sxx, c.syy, c.sxy), c.expected) << c.sxx << " " << c.syy << " " << c.sxy;
    // Small sums are not scaled: b = 10, c = 2 * 3 = 6.
    EXPECT_EQ(QuantizeOrientation(10, 0, 3), (HalfAngleTable[6][10] + 60) % 120);
    // Extreme sums do not overflow.
    EXPECT_EQ(QuantizeOrientation(INT32_MAX, INT32_MIN + 1, 0), 60);
    EXPECT_LT(QuantizeOrientation(INT32_MIN, INT32_MAX, INT32_MIN), 120);
}

// The quantisation step by step, as plainly as it can be written.
int32_t PlainQuantize(int64_t sxx, int64_t syy, int64_t sxy) {
    const int64_t d = sxx - syy;
    int64_t b = std::llabs(d), c = std::llabs(2 * sxy);
    const int64_t m = std::max(b, c);
    if (m >= 50) {
        b = (49 * b + m / 2) / m;
        c = (49 * c + m / 2) / m;
    }
    const int64_t a = HalfAngleTable[c][b];
    int64_t f;
    if (d > 0 && sxy >= 0) f = a;
    else if (d > 0) f = 120 - a;
    else if (sxy > 0) f = 60 - a;
    else f = 60 + a;
    return static_cast<int32_t>((f + 60) % 120);
}

TEST(QuantizeOrientation, AgreesWithThePlainFormula) {
    std::mt19937 rng(5);
    for (int n = 0; n < 200000; ++n) {
        const int32_t range = n % 3 == 0 ? 100 : (n % 3 == 1 ? 800000 : INT32_MAX / 2);
        std::uniform_int_distribution<int32_t> pos(0, range), any(-range, range);
        const int32_t sxx = pos(rng), syy = pos(rng), sxy = any(rng);
        ASSERT_EQ(QuantizeOrientation(sxx, syy, sxy), PlainQuantize(sxx, syy, sxy)) << sxx << " " << syy << " " << sxy;
    }
}

// The batch of the orientation steps (eight at a time on the vector path)
// gives QuantizeOrientation of each, at every length and position in a
// batch, for sums at the edges of its 32-bit lanes and beyond.
TEST(QuantizeOrientations, EqualsEachOneAtATime) {
    const int32_t edges[] = {0,       1,        -1,       49,         50,        -50,       (1 << 22) - 1, 1 << 22,
                             -(1 << 22), (1 << 22) + 1, -(1 << 22) - 1, 1 << 29, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    std::mt19937 rng(11);
    std::vector<int32_t> xx, yy, xy;
    for (int n = 0; n < 20000; ++n) {
        const int kind = n % 4;
        const int32_t range = kind == 0 ? 100 : kind == 1 ? 800000 : kind == 2 ? (1 << 22) : INT32_MAX / 2;
        std::uniform_int_distribution<int32_t> any(-range, range);
        std::uniform_int_distribution<size_t> edge(0, std::size(edges) - 1);
        const bool atEdge = n % 7 == 0;
        xx.push_back(atEdge ? edges[edge(rng)] : std::abs(any(rng)));
        yy.push_back(atEdge ? edges[edge(rng)] : std::abs(any(rng)));
        xy.push_back(atEdge ? edges[edge(rng)] : any(rng));
    }
    for (size_t from = 0; from + 70 < xx.size(); from += 61) {
        const int32_t n = static_cast<int32_t>(from % 71);
        uint8_t out[80];
        std::fill(std::begin(out), std::end(out), uint8_t{0xEE});
        QuantizeOrientations(&xx[from], &yy[from], &xy[from], n, out);
        for (int32_t k = 0; k < n; ++k) {
            const size_t i = from + static_cast<size_t>(k);
            ASSERT_EQ(out[k], QuantizeOrientation(xx[i], yy[i], xy[i]))
                << xx[i] << " " << yy[i] << " " << xy[i] << " (" << k << " of " << n << ")";
        }
        ASSERT_EQ(out[n], 0xEE) << "nothing past the batch";
    }
}

uint32_t* Histogram(std::initializer_list<std::pair<int, uint32_t>> counts) {
    static uint32_t h[256];
    std::fill(h, h + 256, 0u);
    for (auto [level, n] : counts) h[level] += n;
    return h;
}

TEST(CoherenceThreshold, FollowsTheSpreadOfThe300thDarkestAndBrightest) {
    EXPECT_EQ(CoherenceThreshold(Histogram({{100, 300}, {139, 300}})), 300);  // spread 39
    EXPECT_EQ(CoherenceThreshold(Histogram({{100, 300}, {140, 300}})), 500);  // 40
    EXPECT_EQ(CoherenceThreshold(Histogram({{100, 300}, {190, 300}})), 500);  // 90
    EXPECT_EQ(CoherenceThreshold(Histogram({{100, 300}, {191, 300}})), 900);  // 91
    // The 300th darkest is 91, the 300th brightest 200.
    EXPECT_EQ(CoherenceThreshold(Histogram({{0, 299}, {91, 1}, {200, 299}, {255, 1}})), 900);
    EXPECT_EQ(CoherenceThreshold(Histogram({{0, 299}, {91, 1}, {131, 299}, {255, 1}})), 500);
    EXPECT_EQ(CoherenceThreshold(Histogram({{10, 299}})), 300);  // fewer than 300 pixels: lo = hi = 0
}

TEST(ContrastTable, CutsAndStretch) {
    uint8_t t[256];
    ContrastTableFromHistogram(Histogram({{50, 1404}, {200, 1404}}), t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[50], 0);
    EXPECT_EQ(t[125], 128);  // ((75 * 510) / 150 + 1) / 2
    EXPECT_EQ(t[51], 2);     // ((510 / 150) + 1) / 2 = 2
    EXPECT_EQ(t[200], 255);
    EXPECT_EQ(t[255], 255);

    // The first 255 levels never pass 1403: L = 254, H = 255.
    ContrastTableFromHistogram(Histogram({{3, 1403}, {255, 5000}}), t);
    EXPECT_EQ(t[254], 0);
    EXPECT_EQ(t[255], 255);

    // One level only: L = v, H = v + 1.
    ContrastTableFromHistogram(Histogram({{90, 5000}}), t);
    EXPECT_EQ(t[90], 0);
    EXPECT_EQ(t[91], 255);
    // The high cut is not found above L: H = L, then split.
    ContrastTableFromHistogram(Histogram({{90, 5000}, {91, 1403}}), t);
    EXPECT_EQ(t[90], 0);
    EXPECT_EQ(t[91], 255);
}

TEST(ContrastTable, CentralRegionOfLargeImages) {
    auto work = testutil::NewWorkArea();
    // 212 x 279: only rows 42..236 and columns 42..169 count.
    Image im = testutil::Uniform(212, 279, 10);
    for (int y = 42; y <= 236; ++y)
        for (int x = 42; x <= 169; ++x) im.at(x, y) = 200;
    testutil::Put(*work, im);
    uint8_t t[256];
    BuildContrastTable(ConstImagePlane{work->bytes, 212, 279}, t);
    EXPECT_EQ(t[200], 0);
    EXPECT_EQ(t[201], 255);
    EXPECT_EQ(t[10], 0);
    // 160 x 160 uses the whole image: the 10s are the low cut.
    Image small = testutil::Uniform(160, 160, 10);
    for (int y = 40; y < 120; ++y)
        for (int x = 40; x < 120; ++x) small.at(x, y) = 200;
    testutil::Put(*work, small);
    BuildContrastTable(ConstImagePlane{work->bytes, 160, 160}, t);
    EXPECT_EQ(t[10], 0);
    EXPECT_EQ(t[200], 255);
    EXPECT_EQ(t[105], 128);
}

std::vector<uint8_t> OrientationOf(const Image& im) {
    auto work = testutil::NewWorkArea();
    testutil::Put(*work, im);
    const ExtractionPlanes p = ExtractionPlanesOf(*work, im.w, im.h);
    EstimateOrientationField(p.image, p.orientation, p.scratch);
    return std::vector<uint8_t>(p.orientation.blocks, p.orientation.blocks + p.grid.bw * p.grid.bh);
}

TEST(EstimateOrientationField, UniformImageIsAllBackground) {
    for (int v : {0, 128, 255}) {
        for (uint8_t b : OrientationOf(testutil::Uniform(212, 279, static_cast<uint8_t>(v)))) ASSERT_EQ(b, 128 | 30);
    }
}

TEST(EstimateOrientationField, StripesGiveTheirOrientation) {
    const double r = std::sqrt(0.5);
    struct Case {
        double nx, ny;  // across the ridges
        int expected;
    } cases[] = {{0, 1, 0}, {1, 0, 60}, {r, -r, 30}, {r, r, 90}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> map = OrientationOf(testutil::Stripes(212, 279, c.nx, c.ny, 9.0));
        int foreground = 0;
        for (uint8_t b : map) {
            if (b & 128) continue;
            ++foreground;
            ASSERT_EQ(b & 127, c.expected);
        }
        EXPECT_GT(foreground, 2000) << c.expected;
    }
}

TEST(EstimateOrientationField, BlocksWithSmallWindowsAreAlwaysBackground) {
    const std::vector<uint8_t> map = OrientationOf(testutil::Stripes(212, 279, 0, 1, 9.0));
    const int bw = 52, bh = 69;
    for (auto [i, j] : {std::pair{0, 0}, std::pair{0, bw - 1}, std::pair{bh - 1, 0}, std::pair{bh - 1, bw - 1},
                        std::pair{1, 1}, std::pair{bh - 2, bw - 2}})
        EXPECT_TRUE(map[static_cast<size_t>(i * bw + j)] & 128) << i << "," << j;
    EXPECT_FALSE(map[static_cast<size_t>(30 * bw + 26)] & 128);
}

TEST(EstimateOrientationField, ImageIsNotChanged) {
    const Image im = testutil::Whorl(212, 279, 9.0);
    const auto step = [](const ExtractionPlanes& p) { EstimateOrientationField(p.image, p.orientation, p.scratch); };
    EXPECT_EQ(testutil::Run(step, im).p, im.p);
}

}  // namespace
}  // namespace quorvane

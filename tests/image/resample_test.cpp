// SPDX-License-Identifier: Apache-2.0
// ResampleImage: weights and clamping at the known positions.
#include <gtest/gtest.h>

#include <vector>

#include "image/preprocess.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

// Checks the fixed scaling from 152 x 200 to 212 x 279, which blends two source columns and two
// source rows for each output pixel. Sources that vary along one axis isolate the weights of that
// axis, because blending equal values along the other changes nothing. The expected values rest on
// source positions counted in hundredths of a pixel.
constexpr int kSw = 152, kSh = 200, kDw = 212, kDh = 279;

std::vector<uint8_t> Resample(const std::vector<uint8_t>& source) {
    std::vector<uint8_t> out(kDw * kDh, 0);
    ResampleImage(source.data(), out.data());
    return out;
}

TEST(ResampleImage, UniformStaysUniform) {
    for (int v : {0, 1, 128, 254, 255}) {
        const auto out = Resample(std::vector<uint8_t>(kSw * kSh, static_cast<uint8_t>(v)));
        for (uint8_t p : out) ASSERT_EQ(p, v);
    }
}

TEST(ResampleImage, FirstPixelIsTheMeanOfFour) {
    const testutil::Image src = testutil::Noise(kSw, kSh, 7);
    const auto out = Resample(src.p);
    // Both fractions are zero at the first pixel, which gives equal weights to the four
    // neighbours; the + 2 rounds the division by 4 to nearest.
    EXPECT_EQ(out[0], (src.at(0, 0) + src.at(1, 0) + src.at(0, 1) + src.at(1, 1) + 2) / 4);
}

// Columns alone: a source whose rows are all the same.
TEST(ResampleImage, ColumnWeightsAndTheClampedLastColumn) {
    std::vector<uint8_t> src(kSw * kSh);
    for (int y = 0; y < kSh; ++y)
        for (int x = 0; x < kSw; ++x) src[static_cast<size_t>(y * kSw + x)] = static_cast<uint8_t>((x * 37 + 11) % 256);
    auto f = [](int x) { return (x * 37 + 11) % 256; };
    const auto out = Resample(src);
    for (int j : {0, 1, 100, 278}) {
        const uint8_t* row = &out[static_cast<size_t>(j * kDw)];
        // Output column 1 lies at 0.71 source columns, hence weights 29 and 71. With f(0) = 11 and
        // f(1) = 48 this is 3777 / 100 = 37.
        EXPECT_EQ(row[1], (29 * f(0) + 71 * f(1) + 50) / 100) << j;
        EXPECT_EQ(row[211], f(151)) << j;                          // x0 = x1 = 151
        EXPECT_EQ(row[53], (f(38) + f(39) + 1) / 2) << j;          // zero fraction: mean of two
        EXPECT_EQ(row[0], (f(0) + f(1) + 1) / 2) << j;
    }
}

// Rows alone: a source whose columns are all the same.
TEST(ResampleImage, RowWeightsAndTheClampedLastRow) {
    std::vector<uint8_t> src(kSw * kSh);
    auto g = [](int y) { return (y * 53 + 5) % 256; };
    for (int y = 0; y < kSh; ++y)
        for (int x = 0; x < kSw; ++x) src[static_cast<size_t>(y * kSw + x)] = static_cast<uint8_t>(g(y));
    const auto out = Resample(src);
    for (int i : {0, 1, 150, 211}) {
        EXPECT_EQ(out[static_cast<size_t>(1 * kDw + i)], (29 * g(0) + 71 * g(1) + 50) / 100) << i;
        // Position 199.28 lies between rows 199 and 200, but 199 is the last row, so both weights
        // fall on it and g(199) = 56 comes back exactly.
        EXPECT_EQ(out[static_cast<size_t>(278 * kDw + i)], g(199)) << i;               // sy = 19928, y1 clamped
        // g(81) = 202 and g(82) = 255 give 458 / 2 = 229; a plain interpolation at fraction zero
        // would give 202.
        EXPECT_EQ(out[static_cast<size_t>(113 * kDw + i)], (g(81) + g(82) + 1) / 2) << i;  // sy = 8100
    }
}

}  // namespace
}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// RefineOrientationField: orientations from the binary image, mask kept.
#include <gtest/gtest.h>

#include "image/ridge_pipeline.h"
#include "image/ridge_steps.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

std::vector<uint8_t> Refine(const Image& in, uint8_t initial) {
    auto work = testutil::NewWorkArea();
    testutil::Put(*work, in);
    const ExtractionPlanes p = ExtractionPlanesOf(*work, in.w, in.h);
    const int n = p.grid.bw * p.grid.bh;
    for (int b = 0; b < n; ++b) p.orientation.blocks[b] = static_cast<uint8_t>(b % 3 == 0 ? initial | 128 : initial);
    RefineOrientationField(p.image, p.orientation, p.scratch);
    EXPECT_EQ(testutil::Get(*work, in.w, in.h).p, in.p);  // the image is not changed
    return std::vector<uint8_t>(p.orientation.blocks, p.orientation.blocks + n);
}

TEST(RefineOrientationField, BinaryStripesAndKeptMask) {
    Image in = testutil::Uniform(212, 279, 255);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) in.at(x, y) = (y / 3) % 2 ? 0 : 255;  // 3-pixel stripes
    for (uint8_t initial : {uint8_t{77}, uint8_t{5}}) {
        const std::vector<uint8_t> map = Refine(in, initial);
        for (size_t b = 0; b < map.size(); ++b) {
            ASSERT_EQ(map[b] & 127, 0) << b;  // background blocks are refined too
            ASSERT_EQ((map[b] & 128) != 0, b % 3 == 0) << b;
        }
    }
}

TEST(RefineOrientationField, UniformWindowGivesThirty) {
    for (uint8_t b : Refine(testutil::Uniform(64, 48, 255), 100)) ASSERT_EQ(b & 127, 30);
    // A single edge far away: blocks whose 7 x 7 window misses it get 30.
    Image in = testutil::Uniform(212, 279, 255);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < in.w; ++x) in.at(x, y) = 0;
    const std::vector<uint8_t> map = Refine(in, 0);
    EXPECT_EQ(map[0] & 127, 0);
    EXPECT_EQ(map[static_cast<size_t>(40 * 52 + 10)] & 127, 30);
}

}  // namespace
}  // namespace quorvane

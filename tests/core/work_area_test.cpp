// SPDX-License-Identifier: Apache-2.0
#include "image/extraction_layout.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(BlockGrid, SizesOfTheGrid) {
    struct Case {
        int w, h, bw, bh, nb;
    } cases[] = {{212, 279, 52, 69, 3588}, {13, 5, 3, 1, 4}, {5, 5, 1, 1, 4}, {4, 4, 0, 0, 0}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        const BlockGrid g = MakeBlockGrid(c.w, c.h);
        EXPECT_EQ(g.bw, c.bw);
        EXPECT_EQ(g.bh, c.bh);
        EXPECT_EQ(g.nb, c.nb);
    }
}

TEST(ExtractionLayout, PlanesFollowTheImage) {
    const BlockGrid g = MakeBlockGrid(212, 279);
    const ExtractionLayout l = ExtractionLayout::For(g);
    EXPECT_EQ(l.orientation, 59148u);
    EXPECT_EQ(l.period, 59148u + 3588u);
    EXPECT_EQ(l.scratch, 59148u + 2 * 3588u);
    EXPECT_EQ(l.minutiae, l.scratch + 1204);
    EXPECT_TRUE(ScratchFits(g, 10000));
    EXPECT_FALSE(ScratchFits(g, kWorkAreaSize));
    EXPECT_FALSE(ScratchFits(MakeBlockGrid(600, 400), 0));
    EXPECT_FALSE(ScratchFits(MakeBlockGrid(-5, 10), 0));
}

}  // namespace
}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "image/extraction_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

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

// Areas from the heap (contexts, galleries, tools) keep the alignment the
// layouts are placed for, also where malloc itself gives less (32-bit
// Windows gives 8 bytes). Small blocks in between move the heap's offsets.
TEST(WorkArea, HeapAreasKeepTheirAlignment) {
    std::vector<std::unique_ptr<WorkArea>> areas;
    std::vector<std::unique_ptr<uint8_t[]>> smalls;
    for (int i = 0; i < 16; ++i) {
        smalls.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(4 + 4 * i)));
        areas.push_back(std::make_unique<WorkArea>());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(areas.back().get()) % alignof(WorkArea), 0u) << "area " << i;
    }
}

}  // namespace
}  // namespace quorvane

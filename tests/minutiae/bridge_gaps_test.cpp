// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "minutiae/minutiae_steps.h"
#include "support/skeleton_fixture.h"

namespace quorvane {
namespace {

using testing::Skeleton;

// Shifts the points by 50 so that negative coordinates fit a plane 100 wide, then undoes the
// shift: (1, -1) is stored as 49 * 100 + 51 = 4951 and read back as (1, -1). Coordinates must stay
// within -50 to 49, and capacity must not exceed the 64 entries of the array.
std::vector<std::pair<int, int>> Raster(int x1, int y1, int x2, int y2, int capacity = 64) {
    const int32_t w = 100;
    int32_t positions[64];
    int32_t count = 0;
    RasterLine(w, x1 + 50, y1 + 50, x2 + 50, y2 + 50, positions, count, capacity);
    std::vector<std::pair<int, int>> out;
    for (int32_t i = 0; i < count; ++i) out.push_back({positions[i] % w - 50, positions[i] / w - 50});
    return out;
}

// The first point is included and the last left out, so equal points give an empty list. The
// shorter axis goes to the nearest pixel with halves going down: 0.5 gives 0 and 1.5 gives 1, but
// -0.5 gives -1 and -1.5 gives -2.
TEST(RasterLine, StepsAlongTheLongerAxis) {
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Raster(0, 0, 4, 2), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(Raster(0, 0, 4, -2), (P{{0, 0}, {1, -1}, {2, -1}, {3, -2}})) << "-50 moves at once";
    EXPECT_EQ(Raster(3, 3, 3, 3), P{});
    EXPECT_EQ(Raster(0, 0, 0, 3), (P{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(Raster(3, 3, 0, 0), (P{{3, 3}, {2, 2}, {1, 1}})) << "a diagonal runs along the rows";
    EXPECT_EQ(Raster(0, 0, -5, 1), (P{{0, 0}, {-1, 0}, {-2, 0}, {-3, 1}, {-4, 1}}));
    EXPECT_EQ(Raster(0, 0, 2, 4), (P{{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
}

TEST(RasterLine, NeverWritesBeyondItsCapacity) {
    int32_t positions[4] = {7, 7, 7, 7};
    // One entry is already taken, and capacity counts the whole list: two pixels are added before
    // the call reports failure. The fourth element lies beyond the capacity and must keep its 7.
    int32_t count = 1;
    EXPECT_FALSE(RasterLine(100, 0, 0, 10, 0, positions, count, 3));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(positions[3], 7);
}

// A direction points from the ending back along its own ridge, 0 to the right and 120 to the left.
// Endings facing each other across a gap therefore have 120 on the left and 0 on the right.
struct End {
    int x, y, direction;
};

// Two endings c and d (in that order) and, optionally, a ridge pixel between.
struct GapCase {
    const char* name;
    End c, d;
    bool bridged;
    int crossX = -1, crossY = -1;
};

TEST(BridgeGaps, JoinsFacingEndingsAcrossSmallGaps) {
    const GapCase cases[] = {
        {"15 px facing", {20, 40, 120}, {35, 40, 0}, true},
        {"16 px facing", {20, 40, 120}, {36, 40, 0}, false},
        {"a ridge in the gap", {20, 40, 120}, {35, 40, 0}, false, 27, 40},
        {"side by side", {20, 40, 0}, {20, 44, 0}, false},
        {"same way", {20, 40, 120}, {35, 40, 120}, false},
        // r = 10, tolerance 100: the gap runs at 25, 95 steps from c's 120.
        {"offset sideways", {20, 40, 120}, {28, 46, 0}, false},
        // r = 9, tolerance 98: the gap runs at 16, 104 steps from both.
        {"slanted gap", {20, 40, 120}, {29, 44, 0}, true},
        {"facing at 98 steps", {20, 40, 120}, {25, 40, 218}, true},
        {"facing at 97 steps", {20, 40, 120}, {25, 40, 217}, false},
    };
    for (const GapCase& g : cases) {
        Skeleton s;
        s.AddCandidate(g.c.x, g.c.y, 1, static_cast<uint8_t>(g.c.direction));
        s.AddCandidate(g.d.x, g.d.y, 1, static_cast<uint8_t>(g.d.direction));
        if (g.crossX >= 0) s.At(g.crossX, g.crossY) = kSkeletonRidge;
        s.Bridge();
        const CandidateList& l = s.List();
        // Bridging takes the direction from both endings; a refused pair must keep both.
        EXPECT_EQ(l.candidates[0].direction == kNoDirection, g.bridged) << g.name;
        EXPECT_EQ(l.candidates[1].direction == kNoDirection, g.bridged) << g.name;
        int bridgePixels = 0;
        for (int i = 0; i < s.w * s.h; ++i) bridgePixels += s.work->bytes[i] == kBridgePixel;
        if (!g.bridged) {
            EXPECT_EQ(bridgePixels, 0) << g.name;
        }
    }
}

TEST(BridgeGaps, FifteenPixelGapBecomesFourteenBridgePixels) {
    Skeleton s;
    s.Line(5, 40, 20, 40);
    s.Line(35, 40, 55, 40);
    s.AddCandidate(20, 40, 1, 120);
    s.AddCandidate(35, 40, 1, 0);
    s.Bridge();
    // The gap runs from 20 to 35, so 21 to 34 are the 14 pixels filled, and both endings remain
    // ridge.
    for (int x = 21; x <= 34; ++x) EXPECT_EQ(s.At(x, 40), kBridgePixel) << x;
    EXPECT_EQ(s.At(20, 40), kSkeletonRidge);
    EXPECT_EQ(s.At(35, 40), kSkeletonRidge);
}

// List order decides the result: the first ending takes the second, which then still joins the
// last one although its direction is already gone.
TEST(BridgeGaps, OnlyEndingsArePairedAndAPairedEndingMovesOn) {
    Skeleton s;
    s.AddCandidate(50, 40, 1, 0);    // c: pairs with the next ending
    s.AddCandidate(40, 40, 1, 120);  // d of that pair; later a c with direction 255
    s.AddCandidate(40, 41, 1, 120);  // would pair with the first too, but it has moved on
    s.AddCandidate(30, 40, 2, 120);  // a fork never takes part
    s.AddCandidate(30, 40, 1, 120);  // pairs with the removed second one
    s.Bridge();
    const CandidateList& l = s.List();
    EXPECT_EQ(l.candidates[0].direction, kNoDirection);
    EXPECT_EQ(l.candidates[1].direction, kNoDirection);
    EXPECT_EQ(l.candidates[2].direction, 120);
    EXPECT_EQ(l.candidates[3].direction, 120);
    EXPECT_EQ(l.candidates[4].direction, kNoDirection);
    // These pixels show that the second pairing drew its bridge and did not merely clear a
    // direction.
    for (int x = 31; x <= 39; ++x) EXPECT_EQ(s.At(x, 40), kBridgePixel) << x;
}

TEST(BridgeGaps, OneCandidateOrNoneChangesNothing) {
    Skeleton s;
    s.AddCandidate(20, 40, 1, 120);
    s.Bridge();
    EXPECT_EQ(s.List().candidates[0].direction, 120);
}

}  // namespace
}  // namespace quorvane

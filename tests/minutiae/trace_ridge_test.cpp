// SPDX-License-Identifier: Apache-2.0
// The traces along the skeleton: TraceRidge's step limit and image border,
// TraceBranches' lengths, line ends, spur erasing and undoing, RemoveSpur.
#include <gtest/gtest.h>

#include <vector>

#include "minutiae/minutiae_steps.h"
#include "minutiae/trace.h"
#include "support/skeleton_fixture.h"

namespace quorvane {
namespace {

using testing::Skeleton;

TEST(TraceRidge, StopsAtTheStepLimitAndPutsPixelsBack) {
    Skeleton s;
    s.Line(10, 40, 40, 40);
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 40, 10, 11, 20), 0);
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 40, 40, 11, 20), 120);
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 40, 31, 11, 20), kNoDirection) << "9 steps to the end of the line";
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 40, 20, 1, 20), kNoDirection) << "not a line end";
    for (int x = 10; x <= 40; ++x) EXPECT_EQ(s.At(x, 40), kSkeletonRidge);
}

TEST(TraceRidge, StopsOnTheBorderOfAnImageWithoutFrame) {
    Skeleton s(16, 16);
    s.Line(0, 8, 9, 8);  // runs into column 0
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 8, 9, 1, 20), 120);
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 8, 9, 10, 20), kNoDirection) << "9 steps to the border";
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 8, 0, 0, 20), 180) << "starts on the border: no step";
    EXPECT_EQ(TraceRidge(s.Image(), s.Traces().ridge, 8, -3, 0, 20), kNoDirection) << "outside the image";
}

TEST(TraceBranches, ReportsLengthsAndLineEnds) {
    Skeleton s;
    s.Line(30, 30, 45, 30);
    s.Line(30, 28, 30, 29);
    s.At(30, 31) = kSkeletonRidge;
    uint8_t directions[3];
    int32_t lengths[3];
    TracePoints& points = s.Traces().branches;
    EXPECT_FALSE(TraceBranches(s.Image(), 30, 30, 4, 10, directions, lengths, points));
    // Up: the spur's tip is taken in step 2 and ends the branch in step 3.
    EXPECT_EQ(lengths[0], 3);
    EXPECT_EQ(lengths[1], 10 + 64) << "right: still going after 10 steps";
    EXPECT_EQ(lengths[2], 3) << "down: a one-pixel spur stays put until step 3";
    EXPECT_EQ(directions[0], kNoDirection);
    EXPECT_EQ(directions[1], 0);
    EXPECT_EQ(directions[2], kNoDirection);
    EXPECT_EQ(points.count, 3 + 10 + 3);
    for (int32_t i = 0; i < points.count; ++i) PutBack(s.At(points.column[i], points.row[i]));
    EXPECT_EQ(s.At(30, 29), kSkeletonRidge);
    EXPECT_EQ(s.At(31, 30), kSkeletonRidge) << "blocked neighbours got their values back";
}

TEST(TraceBranches, ErasesASpurOnTheWayAndGoesOn) {
    // A long ridge going right from a fork, with a 2-pixel side spur at x = 36.
    Skeleton s;
    s.Line(30, 30, 55, 30);
    s.Line(30, 31, 30, 45);
    s.Line(30, 29, 30, 15);
    s.Line(36, 29, 36, 28);
    uint8_t directions[3];
    int32_t lengths[3];
    TracePoints& points = s.Traces().branches;
    EXPECT_TRUE(TraceBranches(s.Image(), 30, 30, 10, 20, directions, lengths, points));
    EXPECT_EQ(directions[0], 180);
    EXPECT_EQ(directions[1], 0);
    EXPECT_EQ(lengths[1], 20 + 64);
    EXPECT_EQ(directions[2], 60);
    for (int32_t i = 0; i < points.count; ++i) PutBack(s.At(points.column[i], points.row[i]));
    EXPECT_FALSE(s.IsRidge(36, 29)) << "the spur stays erased";
    // The sweep stopped at the spur's tip without marking it: it stays, alone.
    EXPECT_EQ(s.At(36, 28), kSkeletonRidge);
    EXPECT_EQ(CrossingNumberTable[RidgeCode(&s.At(36, 28), s.w)], 0);
    for (int x = 30; x <= 55; ++x) EXPECT_EQ(s.At(x, 30), kSkeletonRidge);
}


TEST(RemoveSpur, BumpBesideATracedRidgeIsNoSpur) {
    // A ridge down x = 30, traced from above as far as (30, 31), with a bump at
    // (31, 32) beside (30, 32). From (30, 32) the first sweep goes right onto
    // the bump, stays there while the pixels above and below (30, 32) are
    // blocked, then goes down-left and down: 4 steps, no spur. It has marked
    // every way out, so the second sweep stays put: both its moves are (0, 0),
    // which blocks all four direct neighbours and then gives all four their
    // values from before the sweeps back. It then sees the bump and the ridge
    // below again, two ways, and stops after 2 steps without a line end: no
    // spur either, and nothing is erased (the pixel itself least of all).
    Skeleton s;
    s.Line(30, 20, 30, 45);
    s.At(31, 32) = kSkeletonRidge;
    TracePoints& points = s.Traces().branches;
    points.count = 0;
    for (int y = 28; y <= 31; ++y) {
        s.At(30, y) = kTraceMark;
        points.row[points.count] = static_cast<int16_t>(y);
        points.column[points.count] = 30;
        ++points.count;
    }
    const std::vector<uint8_t> before(s.work->bytes, s.work->bytes + s.w * s.h);
    EXPECT_FALSE(RemoveSpur(s.Image(), 32, 30, points));
    EXPECT_EQ(s.At(30, 32), kSkeletonRidge);
    EXPECT_EQ(std::vector<uint8_t>(s.work->bytes, s.work->bytes + s.w * s.h), before) << "the skeleton as it was";
}

TEST(TraceBranches, UndoesItsBlockingWhenABranchEndsOnTheBorder) {
    // A plane without white frame: the fork at (8, 1) has a branch up onto
    // row 0, where the branch stops right after its first move.
    testing::Skeleton s(16, 16);
    s.Line(3, 1, 13, 1);
    s.At(8, 0) = kSkeletonRidge;
    uint8_t directions[3];
    int32_t lengths[3];
    TracePoints& points = s.Traces().branches;
    TraceBranches(s.Image(), 1, 8, 1, 10, directions, lengths, points);
    EXPECT_EQ(lengths[0], 1 + 64);
    EXPECT_EQ(directions[0], 180);
    for (int32_t i = 0; i < points.count; ++i) PutBack(s.At(points.column[i], points.row[i]));
    for (int x = 3; x <= 13; ++x) EXPECT_EQ(s.At(x, 1), kSkeletonRidge) << x;
    EXPECT_EQ(s.At(8, 0), kSkeletonRidge);
}

}  // namespace
}  // namespace quorvane

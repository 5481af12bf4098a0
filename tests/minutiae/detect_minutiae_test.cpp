// SPDX-License-Identifier: Apache-2.0
// DetectMinutiae and its tables: the crossing number and ridge step tables,
// the ridge code, endings and forks with their directions, the blocks examined
// and the candidate limit (the traces: trace_ridge_test.cpp).
#include <gtest/gtest.h>

#include <vector>

#include "minutiae/minutiae_steps.h"
#include "minutiae/trace.h"
#include "support/skeleton_fixture.h"

namespace quorvane {
namespace {

using testing::Skeleton;

struct Found {
    int x, y, type, direction;
    bool operator==(const Found&) const = default;
};

std::vector<Found> Detect(Skeleton& s) {
    s.Detect();
    std::vector<Found> out;
    const CandidateList& l = s.List();
    for (int i = 0; i < l.count; ++i)
        out.push_back({l.candidates[i].x, l.candidates[i].y, l.candidates[i].type, l.candidates[i].direction});
    return out;
}

void PrintTo(const Found& f, std::ostream* os) {
    *os << "(" << f.x << "," << f.y << " type " << f.type << " dir " << f.direction << ")";
}

TEST(CrossingNumberTable, CountsRunsOfRidgeNeighbours) {
    EXPECT_EQ(CrossingNumberTable[0], 0);    // all neighbours ridge
    EXPECT_EQ(CrossingNumberTable[255], 0);  // none
    EXPECT_EQ(CrossingNumberTable[255 & ~4u], 1);                // only the right one
    EXPECT_EQ(CrossingNumberTable[255 & ~(1u | 128u)], 1);       // above and upper left: one run across bit 0
    EXPECT_EQ(CrossingNumberTable[255 & ~(4u | 64u)], 2);        // right and left
    EXPECT_EQ(CrossingNumberTable[255 & ~(1u | 4u | 64u)], 3);   // a T
    EXPECT_EQ(CrossingNumberTable[0x55], 4);                     // the four diagonals
}

TEST(RidgeStepTable, TakesTheFirstRidgeNeighbourInOrder) {
    struct Case {
        uint32_t ridgeBits;  // neighbours that are ridge
        int row, column;
    } cases[] = {
        {1u | 4u | 16u | 64u, -1, 0},  // above first
        {4u | 16u | 64u, 0, 1},        // then right
        {16u | 64u | 2u, 1, 0},        // below before left and the diagonals
        {64u | 2u, 0, -1},             // left before the diagonals
        {2u | 8u, -1, 1},              // upper right
        {8u | 32u, 1, 1},              // lower right
        {32u | 128u, 1, -1},           // lower left
        {128u, -1, -1},                // upper left
        {0u, 0, 0},                    // none: no step
    };
    for (const Case& c : cases) {
        const uint32_t code = 255 & ~c.ridgeBits;
        EXPECT_EQ(RidgeStepTable[0][code], c.row) << code;
        EXPECT_EQ(RidgeStepTable[1][code], c.column) << code;
    }
}

TEST(RidgeCode, ReadsBridgeAsRidgeAndMarksAsBackground) {
    Skeleton s(8, 8);
    s.At(3, 2) = kSkeletonRidge;   // above
    s.At(4, 3) = kBridgePixel;     // right
    s.At(3, 4) = kTraceMark;       // below
    EXPECT_EQ(RidgeCode(&s.At(3, 3), s.w), 255u & ~(1u | 4u));
}

TEST(DetectMinutiae, StraightLineGivesTwoEndingsFacingAlongIt) {
    Skeleton s;
    s.Line(10, 40, 29, 40);
    EXPECT_EQ(Detect(s), (std::vector<Found>{{10, 40, 1, 0}, {29, 40, 1, 120}}));
    for (int x = 10; x <= 29; ++x) EXPECT_EQ(s.At(x, 40), kSkeletonRidge) << "traces put every pixel back";
}

TEST(DetectMinutiae, ShortLinesGiveNoDirection) {
    // A line of n pixels is traced in n - 1 steps; 4 steps are needed.
    struct Case {
        int length;
        size_t endings;
    } cases[] = {{2, 0}, {4, 0}, {5, 2}, {10, 2}};
    for (const Case& c : cases) {
        Skeleton s;
        s.Line(20, 30, 20 + c.length - 1, 30);
        EXPECT_EQ(Detect(s).size(), c.endings) << c.length;
    }
}

TEST(DetectMinutiae, ForkTakesTheDirectionOfTheFirstBranchOfTheStepTable) {
    struct Case {
        const char* name;
        bool up, right, down, left;
        int direction;
    } cases[] = {
        {"up, left, right", true, true, false, true, 180},
        {"right, down, left", false, true, true, true, 0},
        {"up, down, left", true, false, true, true, 180},
        {"up, right, down", true, true, true, false, 180},
    };
    for (const Case& c : cases) {
        Skeleton s;
        if (c.up) s.Line(30, 29, 30, 15);
        if (c.right) s.Line(31, 30, 45, 30);
        if (c.down) s.Line(30, 31, 30, 45);
        if (c.left) s.Line(29, 30, 15, 30);
        s.At(30, 30) = kSkeletonRidge;
        const std::vector<Found> found = Detect(s);
        int forks = 0;
        for (const Found& f : found) {
            if (f.type != 2) continue;
            ++forks;
            EXPECT_EQ(f.x, 30);
            EXPECT_EQ(f.y, 30);
            EXPECT_EQ(f.direction, c.direction) << c.name;
        }
        EXPECT_EQ(forks, 1) << c.name;
        EXPECT_EQ(found.size(), 4u) << c.name << ": the fork and three line ends";
    }
}

TEST(DetectMinutiae, ForkWithTwoShortSpursIsTheEndingOfItsLongBranch) {
    Skeleton s;
    s.Line(30, 30, 45, 30);  // the long branch, to the right of the fork pixel
    s.Line(30, 28, 30, 29);  // a spur of two pixels upwards
    s.At(30, 31) = kSkeletonRidge;  // and one of one pixel downwards
    EXPECT_EQ(Detect(s), (std::vector<Found>{{30, 30, 1, 0}, {45, 30, 1, 120}}));
    EXPECT_FALSE(s.IsRidge(30, 29));
    EXPECT_FALSE(s.IsRidge(30, 28)) << "the spurs are erased";
    EXPECT_FALSE(s.IsRidge(30, 31));
    for (int x = 30; x <= 45; ++x) EXPECT_EQ(s.At(x, 30), kSkeletonRidge);
}

TEST(DetectMinutiae, ForkWhoseBranchEndsAtAFailedSpurTestHasNoDirection) {
    // A fork with branches right, down and left, and a bump at (31, 32) beside
    // the down branch. That branch meets the bump after 2 steps; the spur test
    // there fails (RemoveSpur, BumpBesideATracedRidgeIsNoSpur) and ends the
    // branch, too short for a direction, so the fork gives no candidate.
    Skeleton s;
    s.Line(15, 30, 45, 30);
    s.Line(30, 31, 30, 45);
    s.At(31, 32) = kSkeletonRidge;
    const std::vector<uint8_t> drawn(s.work->bytes, s.work->bytes + s.w * s.h);
    EXPECT_EQ(Detect(s), (std::vector<Found>{{15, 30, 1, 0}, {45, 30, 1, 120}, {30, 45, 1, 180}}));
    EXPECT_EQ(std::vector<uint8_t>(s.work->bytes, s.work->bytes + s.w * s.h), drawn) << "every pixel put back";
}

TEST(DetectMinutiae, ExaminesOnlyBlocksInsideTheForeground) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        int backgroundRow, backgroundColumn;  // -1: none
        std::vector<Found> expected;
    } cases[] = {
        {"all foreground", 10, 40, 29, 40, -1, -1, {{10, 40, 1, 0}, {29, 40, 1, 120}}},
        // (10, 40) lies in block (9, 2), which touches background block (8, 1).
        {"next to background", 10, 40, 29, 40, 8, 1, {{29, 40, 1, 120}}},
        {"background far away", 10, 40, 29, 40, 8, 0, {{10, 40, 1, 0}, {29, 40, 1, 120}}},
        {"top ring of blocks", 10, 3, 29, 3, -1, -1, {}},
        {"left ring of blocks", 3, 10, 3, 29, -1, -1, {}},
        {"bottom ring of blocks", 10, 59, 29, 59, -1, -1, {}},  // block row 14 of 15
    };
    for (const Case& c : cases) {
        Skeleton s;
        s.Line(c.x1, c.y1, c.x2, c.y2);
        if (c.backgroundRow >= 0) s.Block(c.backgroundRow, c.backgroundColumn) = 0x80;
        EXPECT_EQ(Detect(s), c.expected) << c.name;
    }
}

TEST(DetectMinutiae, KeepsTheFirst200CandidatesFromTheUpperBlockRows) {
    Skeleton s(212, 279);
    for (int y = 10; y < 270; y += 4)
        for (int x = 10; x + 4 <= 204; x += 8) s.Line(x, y, x + 4, y);
    const std::vector<Found> found = Detect(s);
    ASSERT_EQ(found.size(), 200u);
    for (size_t i = 1; i < found.size(); ++i)
        EXPECT_LE((found[i - 1].y - 1) / 4, (found[i].y - 1) / 4) << "block rows in order";
    // 24 lines a row, two endings each: the list fills up in the fifth row.
    EXPECT_EQ(found.front().y, 10);
    EXPECT_EQ(found.back().y, 26);
}

}  // namespace
}  // namespace quorvane

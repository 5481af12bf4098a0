// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <vector>

#include "core/geometry.h"
#include "minutiae/minutiae_steps.h"
#include "support/skeleton_fixture.h"

namespace quorvane {
namespace {

using testing::Skeleton;

// Exercises the minutiae steps from a skeleton image to the final minutia list. The validation
// tests draw ridges on a Skeleton, add candidates by hand or through Detect, and then check the
// returned number and the entries in Final; the other tests feed hand-made values straight to one
// step. Directions run round a circle of 240 steps, and kNoDirection stands for none. The same
// value marks a candidate as removed, so the removing steps keep the list at its length and a
// later step drops the marked entries.
int32_t Validate(Skeleton& s) { return s.Validate(); }

// Coordinates 8 to 55 are kept on either axis of the 64-pixel image, so 0..7 and 56..63 are lost.
// The candidates go in with direction 0, and the check on the result shows that validation
// replaces it with the direction of the ridge.
TEST(ValidateMinutiae, KeepsEightPixelsFromEveryEdge) {
    // An ending at (x, y) whose ridge runs 25 pixels into the image.
    struct Case {
        int x, y, dx, dy;
        int32_t kept;
    } cases[] = {
        {7, 40, 1, 0, 0},  {8, 40, 1, 0, 1},  {64 - 8, 40, -1, 0, 0}, {64 - 9, 40, -1, 0, 1},
        {40, 7, 0, 1, 0},  {40, 8, 0, 1, 1},  {40, 64 - 8, 0, -1, 0}, {40, 64 - 9, 0, -1, 1},
    };
    for (const Case& c : cases) {
        Skeleton s;
        s.Line(c.x, c.y, c.x + 25 * c.dx, c.y + 25 * c.dy);
        s.AddCandidate(c.x, c.y, 1, 0);
        EXPECT_EQ(Validate(s), c.kept) << c.x << "," << c.y;
        if (c.kept) {
            EXPECT_EQ(s.Final().minutiae[0].direction, DirectionOfVector(c.dx, c.dy));
        }
    }
}

TEST(ValidateMinutiae, NeedsFourFifthsOfTheBlocksAroundInForeground) {
    // (30, 40): block columns 5..9 and rows 8..11, 20 blocks; 16 must be foreground.
    for (int background : {4, 5}) {
        Skeleton s;
        s.Line(30, 40, 55, 40);
        s.AddCandidate(30, 40, 1, 0);
        // Fills block column 5 from row 8 to row 11, then goes on at row 8 of column 6. Four
        // background blocks leave 16 of 20, exactly four fifths, which passes; five leave 15 and
        // fail.
        for (int k = 0; k < background; ++k) s.Block(8 + k % 4, 5 + k / 4) = 0x80;
        EXPECT_EQ(Validate(s), background == 4 ? 1 : 0) << background;
    }
}

TEST(ValidateMinutiae, EndingsNeedElevenSteps) {
    // Detection takes a 10-pixel line's ends (9 steps); validation needs 11.
    for (int length : {10, 11, 12}) {
        Skeleton s;
        // A line of n pixels has n - 1 steps from end to end: 11 pixels give 10 steps and lose
        // both ends, 12 pixels give 11 and keep both.
        s.Line(20, 30, 20 + length - 1, 30);
        s.Detect();
        EXPECT_EQ(s.List().count, 2);
        EXPECT_EQ(Validate(s), length == 12 ? 2 : 0) << length;
    }
}

TEST(ValidateMinutiae, ForkPointsBetweenItsClosestBranches) {
    Skeleton s;
    s.Line(31, 30, 55, 30);  // right: 0
    s.Line(30, 31, 30, 55);  // down: 60
    s.Line(29, 30, 5, 30);   // left: 120
    // The three lines start one pixel away from the centre, so the fork pixel has to be set by
    // itself to join them.
    s.At(30, 30) = kSkeletonRidge;
    s.AddCandidate(30, 30, 2, 0);
    ASSERT_EQ(Validate(s), 1);
    EXPECT_EQ(s.Final().minutiae[0].type, 2);
    // The pairs (0, 60) and (60, 120) are equally close, with midpoints 30 and 90, so the expected
    // value also depends on the order in which the branches are compared.
    EXPECT_EQ(s.Final().minutiae[0].direction, 90);
    EXPECT_EQ(s.At(30, 30), kSkeletonRidge);
}

TEST(ValidateMinutiae, SkipsRemovedCandidatesAndCompactsTheList) {
    Skeleton s;
    s.Line(10, 20, 40, 20);
    s.Line(10, 40, 40, 40);
    // Both ridges are long enough to pass, so it is the kNoDirection mark that drops this
    // candidate; the other one must then move up to index 0.
    s.AddCandidate(10, 20, 1, kNoDirection);
    s.AddCandidate(10, 40, 1, 7);
    ASSERT_EQ(Validate(s), 1);
    EXPECT_EQ(s.Final().minutiae[0].y, 40);
    EXPECT_EQ(s.List().count, 1);
}

// Distances are taken round the circle and the closest pair gives the direction, rounded down: 0
// and 59 give 29. There is no direction when a branch is missing, when two coincide, or when even
// the widest pair is less than 60 apart.
TEST(ForkDirectionOfBranches, MidpointOfTheClosestPair) {
    struct Case {
        uint8_t d0, d1, d2;
        int expected;
    } cases[] = {
        {0, 60, 120, 90},              // (d1, d2) and (d0, d1) tie: (d1, d2) is compared first
        {0, 20, 40, kNoDirection},     // no two branches 60 steps apart
        {230, 10, 120, 0},             // across 0: 230 + 10 = 240 becomes 0
        {10, 230, 120, 0},
        {200, 220, 100, 210},
        {0, 0, 120, kNoDirection},     // two branches coincide
        {0, 80, kNoDirection, kNoDirection},
        {0, 100, 160, 130},            // (d1, d2) 60 apart, the closest
        {0, 59, 119, 29},              // (d0, d1) strictly closest
        {0, 30, 59, kNoDirection},     // largest 59
    };
    for (const Case& c : cases) {
        const uint8_t d[3] = {c.d0, c.d1, c.d2};
        // Without the casts the stream would print the uint8_t values as characters.
        EXPECT_EQ(ForkDirectionOfBranches(d), c.expected) << int(c.d0) << " " << int(c.d1) << " " << int(c.d2);
    }
}

// The limits are symmetric about 120, half the circle: a difference of 138 is 102 the other way
// round and still counts, while 139 is 101 and does not. The order of the arguments must not
// matter.
TEST(DirectionsOpposite, From102To138StepsApart) {
    struct Case {
        int a, b;
        bool opposite;
    } cases[] = {{0, 120, true},  {0, 102, true},  {0, 101, false}, {0, 138, true},   {0, 139, false},
                 {10, 130, true}, {10, 60, false}, {230, 110, true}, {230, 92, true}, {5, 245 - 240, false},
                 {200, 80, true}, {80, 200, true}, {239, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(DirectionsOpposite(c.a, c.b), c.opposite) << c.a << " " << c.b;
}

struct Cand {
    int x, y, type, direction;
};

// The casts narrow without a check, so coordinates must fit 16 bits, and type and direction 8
// bits. The count starts at zero through the empty braces.
CandidateList MakeList(const std::vector<Cand>& cands) {
    CandidateList l{};
    for (const Cand& c : cands)
        l.candidates[l.count++] = {static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), static_cast<uint8_t>(c.type),
                                   static_cast<uint8_t>(c.direction)};
    return l;
}

std::vector<bool> RemovedFlags(const CandidateList& l) {
    std::vector<bool> out;
    for (int i = 0; i < l.count; ++i) out.push_back(l.candidates[i].direction == kNoDirection);
    return out;
}

TEST(RemoveDenseCandidates, MoreThanFourOthersWithin20Pixels) {
    std::vector<Cand> five, six;
    for (int k = 0; k < 5; ++k) five.push_back({40, 40 + 3 * k, 1, 0});
    six = five;
    six.push_back({40, 55, 1, 0});
    CandidateList l = MakeList(five);
    RemoveDenseCandidates(l);
    EXPECT_EQ(RemovedFlags(l), std::vector<bool>(5, false));
    // Six: every one has five others; one removed first still counts for the rest.
    l = MakeList(six);
    RemoveDenseCandidates(l);
    EXPECT_EQ(RemovedFlags(l), std::vector<bool>(6, true));
    // Squared distance 400 is not closer than 20 pixels.
    l = MakeList({{40, 40, 1, 0}, {60, 40, 1, 0}, {40, 60, 1, 0}, {28, 24, 1, 0}, {52, 56, 1, 0}, {41, 41, 1, 0}});
    // The first candidate has four others at exactly 400, such as (28, 24) with 144 + 256, and one
    // at 2. If 400 counted as close, it would have five neighbours and be removed.
    RemoveDenseCandidates(l);
    EXPECT_FALSE(l.candidates[0].direction == kNoDirection);
}

// Two endings, or an ending and a fork, go only when their directions are opposite; two forks up
// to squared distance 8 go whatever their directions, and beyond that only when opposite. The
// distance limit for opposite endings lies between 18 and 20, for opposite forks between 34 and
// 36. Here 10 and 130 are opposite, 10 and 60 are not.
TEST(RemoveClosePairs, ClosePairsAreRemovedTogether) {
    struct Case {
        const char* name;
        Cand a, b;
        bool removed;
    } cases[] = {
        {"endings 4 px, opposite", {40, 40, 1, 10}, {44, 40, 1, 130}, true},
        {"endings 4 px, not opposite", {40, 40, 1, 10}, {44, 40, 1, 60}, false},
        {"endings squared 18, opposite", {40, 40, 1, 10}, {43, 43, 1, 130}, true},
        {"endings squared 20, opposite", {40, 40, 1, 10}, {44, 42, 1, 130}, false},
        {"forks squared 4", {40, 40, 2, 10}, {42, 40, 2, 60}, true},
        {"forks squared 8", {40, 40, 2, 10}, {42, 42, 2, 60}, true},
        {"forks squared 9, not opposite", {40, 40, 2, 10}, {43, 40, 2, 60}, false},
        {"forks squared 9, opposite", {40, 40, 2, 10}, {43, 40, 2, 130}, true},
        {"forks squared 34, opposite", {40, 40, 2, 10}, {45, 43, 2, 130}, true},
        {"forks squared 36, opposite", {40, 40, 2, 10}, {46, 40, 2, 130}, false},
        {"fork and ending squared 4", {40, 40, 2, 10}, {42, 40, 1, 60}, false},
        {"fork and ending squared 16, opposite", {40, 40, 2, 10}, {44, 40, 1, 130}, true},
    };
    for (const Case& c : cases) {
        CandidateList l = MakeList({c.a, c.b});
        RemoveClosePairs(l);
        EXPECT_EQ(RemovedFlags(l), std::vector<bool>(2, c.removed)) << c.name;
    }
}

TEST(RemoveClosePairs, GoesOnWithTheNextAfterRemovingAPair) {
    // The first pairs with the second; the third would have paired with
    // either, but both are gone by the time it is tested.
    CandidateList l = MakeList({{40, 40, 1, 10}, {43, 40, 1, 130}, {41, 41, 1, 130}, {60, 60, 2, 0}});
    RemoveClosePairs(l);
    // The third is at squared distance 2 from the first and opposite to it, so it stays only
    // because the first has already gone with the second.
    EXPECT_EQ(RemovedFlags(l), (std::vector<bool>{true, true, false, false}));
}

TEST(CopyMinutiae, TakesTheFirstSixtyThatRemain) {
    std::vector<Cand> cands;
    for (int i = 0; i < 70; ++i) cands.push_back({i, 2 * i, 1 + i % 2, i % 3 == 0 ? kNoDirection : i});
    const CandidateList l = MakeList(cands);
    MinutiaList m;
    CopyMinutiae(l, m);
    ASSERT_EQ(m.count, 46);  // 70 less the 24 removed
    cands.clear();
    for (int i = 0; i < 100; ++i) cands.push_back({i, 2 * i, 1 + i % 2, i % 3 == 0 ? kNoDirection : i});
    // The list still holds the 46 entries of the first call, so the copy must start again from
    // zero. Of the 100 candidates 66 remain, two in each group of three; the sixtieth is number 29
    // * 3 + 2 = 89.
    CopyMinutiae(MakeList(cands), m);
    ASSERT_EQ(m.count, 60);
    EXPECT_EQ(m.minutiae[0].x, 1);
    EXPECT_EQ(m.minutiae[59].x, 89);
    EXPECT_EQ(m.minutiae[59].y, 178);
    EXPECT_EQ(m.minutiae[59].type, 2);
    EXPECT_EQ(m.minutiae[59].direction, 89);
    EXPECT_EQ(m.minutiae[59].attributes, 0);
}

TEST(ValidateMinutiae, HandsOnAtMostSixty) {
    // 66 endings of lines far enough apart to survive every test.
    Skeleton s(212, 279);
    for (int row = 0; row < 11; ++row)
        for (int column = 0; column < 6; ++column) {
            const int x = 10 + 32 * column, y = 12 + 24 * row;
            s.Line(x, y, x + 25, y);
            s.AddCandidate(x, y, 1, 0);
        }
    EXPECT_EQ(Validate(s), 60);
    // Candidates were added row by row, six to a row, so index 59 is row 9, column 5: the cut
    // keeps the order of the list.
    EXPECT_EQ(s.Final().minutiae[59].x, 10 + 32 * 5);
    EXPECT_EQ(s.Final().minutiae[59].y, 12 + 24 * 9);
}

// The result packs two numbers, the measure times 64 plus a spread of 0 to 63. The measure is
// twice the ridge period, with the period capped at 31. The spread compares the own block's
// orientation with the blocks around it, on a circle of 120 where 10 and 100 are 30 apart;
// background blocks, marked by the top bit, add nothing.
TEST(MinutiaAttributes, RidgePeriodMeasureAndOrientationSpread) {
    struct Case {
        const char* name;
        uint8_t own, others;  // orientation of the minutia's block and of all others
        uint8_t period;       // every RidgePeriodMap byte
        int32_t measure, spread;
    } cases[] = {
        {"uniform", 30, 30, 16, 32, 0},
        {"all others 60 apart", 30, 90, 16, 32, 63},
        // 48 blocks 30 apart after wrapping: q = 48 * 30 * 255 / (49 * 60) = 124.
        {"differences wrap at 60", 10, 100, 16, 32, 62},
        {"others background", 30, 0x80 | 90, 16, 32, 0},
        {"own block background", 0x80 | 30, 0x80 | 30, 16, 32, 0},
        {"long period", 30, 30, 36, 62, 0},
        {"period 31 still fits", 30, 30, 31, 62, 0},
        {"period 32 is capped", 30, 30, 32, 62, 0},
        {"period 4", 30, 30, 4, 8, 0},
    };
    for (const Case& c : cases) {
        Skeleton s;
        // This has to come before the own block is written, because it sets every block.
        s.SetAllOrientations(c.others);
        s.Block(9, 9) = c.own;  // the block of (37..40, 37..40)
        std::memset(s.Period(), c.period, static_cast<size_t>(s.grid.bw * s.grid.bh));
        const int32_t a = MinutiaAttributes(s.OrientationPlane(), s.PeriodPlane(), 38, 39);
        EXPECT_EQ(a / 64, c.measure) << c.name;
        EXPECT_EQ(a % 64, c.spread) << c.name;
    }
    // The period mean is rounded: eight blocks of 4 and one of 9 give 41 / 9 = 4.6, so 5.
    Skeleton s;
    std::memset(s.Period(), 4, static_cast<size_t>(s.grid.bw * s.grid.bh));
    // Raises the block just right of the minutia's own. The rounded mean 5 gives a measure of 10;
    // cutting 4.6 down to 4 would give 8.
    s.Period()[9 * s.grid.bw + 10] = 9;
    EXPECT_EQ(MinutiaAttributes(s.OrientationPlane(), s.PeriodPlane(), 38, 39) / 64, 10);
}

}  // namespace
}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quorvane {
namespace {

// Directions count 240 steps to the circle, 1.5 degrees each, with 60 along positive y. (300, 150)
// is 26.57 degrees, or 17.7 steps, and rounds to 18; (127, -1) is about 239.7 and rounds to 240,
// which folds to 0. The zero vector gives 180 by convention.
TEST(DirectionOfVector, UnitVectorsAndFolds) {
    struct Case {
        int dx, dy, expected;
    } cases[] = {
        {1, 0, 0},     {1, 1, 30},    {0, 1, 60},   {-1, 1, 90},   {-1, 0, 120},
        {-1, -1, 150}, {0, -1, 180},  {1, -1, 210}, {0, 0, 180},   {127, -1, 0},
        {300, 0, 0},   {300, 150, 18}, {-300, 0, 120}, {0, 1000, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectionOfVector(c.dx, c.dy), c.expected) << c.dx << "," << c.dy;
}

TEST(DirectionOfVector, ExtremeComponentsDoNotOverflow) {
    EXPECT_EQ(DirectionOfVector(INT32_MAX, 0), 0);
    EXPECT_EQ(DirectionOfVector(0, INT32_MAX), 60);
    EXPECT_EQ(DirectionOfVector(-INT32_MAX, -INT32_MAX), 150);
    // INT32_MIN has no positive counterpart in 32 bits, so taking its magnitude in int32_t would
    // overflow.
    EXPECT_EQ(DirectionOfVector(INT32_MIN, 0), 120);
    EXPECT_EQ(DirectionOfVector(INT32_MIN, INT32_MIN), 150);
}

TEST(DirectionBetweenPoints, AgreesWithVectorWithinRange) {
    // The loop below never reaches a zero difference with its steps of 3 and 5 from -127, so
    // coinciding points are checked here.
    EXPECT_EQ(DirectionBetweenPoints(5, 5, 5, 5), 180);
    for (int dy = -127; dy <= 127; dy += 3)
        for (int dx = -127; dx <= 127; dx += 5)
            ASSERT_EQ(DirectionBetweenPoints(10, 20, 10 + dx, 20 + dy), DirectionOfVector(dx, dy));
}

TEST(DirectionOfVector, WithinHalfAStepOfTheTrueAngle) {
    for (int dy = -127; dy <= 127; ++dy)
        for (int dx = -127; dx <= 127; ++dx) {
            if (dx == 0 && dy == 0) continue;
            // atan2 gives -pi to pi, which becomes -120 to 120 steps; the next line moves negative
            // values up by a full circle.
            double exact = std::atan2(double(dy), double(dx)) * 120.0 / std::numbers::pi;
            if (exact < 0) exact += 240.0;
            double diff = std::fabs(exact - DirectionOfVector(dx, dy));
            // The distance is taken the short way round: 239.7 against 0 differs by 0.3, not
            // 239.7. The small tolerance below allows for floating-point error at exact halves.
            if (diff > 120) diff = 240 - diff;
            ASSERT_LE(diff, 0.5 + 1e-9) << dx << "," << dy;
        }
}

TEST(IntegerSqrt, ExactFloorOverTheWholeRange) {
    for (int32_t n = 0; n <= 65535; ++n) {
        const int32_t r = IntegerSqrt(n);
        // Both conditions together admit only the floor of the root. At 65535 that is 255, and 256
        // * 256 still fits easily.
        ASSERT_TRUE(r * r <= n && (r + 1) * (r + 1) > n) << n;
    }
}

TEST(IntegerSqrt, EdgeValues) {
    struct Case {
        // Negative input gives -1, and input above 65535 stays at 255, even for 65536 whose root
        // is 256.
        int32_t n, expected;
    } cases[] = {{-5, -1}, {INT32_MIN, -1}, {0, 0}, {255, 15}, {256, 16}, {1023, 31},
                 {65535, 255}, {65536, 255}, {INT32_MAX, 255}};
    for (const Case& c : cases) EXPECT_EQ(IntegerSqrt(c.n), c.expected) << c.n;
}

TEST(Tables, TrigonometryAnchors) {
    // The value 1.0 is stored as 16384, and the index is a direction in 240ths of a circle: entry
    // 40 is 60 degrees, with cosine 0.5 or 8192.
    EXPECT_EQ(CosTable[0], 16384);
    EXPECT_EQ(SinTable[60], 16384);
    EXPECT_EQ(CosTable[120], -16384);
    EXPECT_EQ(SinTable[180], -16384);
    EXPECT_EQ(CosTable[40], 8192);
    EXPECT_EQ(AngleTable[0], 60);
    EXPECT_EQ(AngleTable[5 * 128 + 0], 60);
    EXPECT_EQ(SqrtSeedTable[975], 255);
}

TEST(DirectionHelpers, WrapAndDifference) {
    EXPECT_EQ(WrapDirection(-1), 239);
    EXPECT_EQ(WrapDirection(240), 0);
    // More than one turn must be taken off: -481 + 3 * 240 = 239.
    EXPECT_EQ(WrapDirection(-481), 239);
    // Measured across zero, 5 steps up to 240 and 3 beyond.
    EXPECT_EQ(AngularDifference(235, 3), 8);
    EXPECT_EQ(AngularDifference(0, 120), 120);
    EXPECT_EQ(ReverseDirection(10), 130);
    // 200 + 120 = 320, which wraps to 80.
    EXPECT_EQ(ReverseDirection(200), 80);
}

}  // namespace
}  // namespace quorvane

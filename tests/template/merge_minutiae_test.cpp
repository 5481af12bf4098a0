// SPDX-License-Identifier: Apache-2.0
// The list-level merge of consolidation on constructed lists and match
// results: the inverse alignment, averaged pairs and their qualities, the
// lowered unmatched minutiae, the added ones, and hostile input.
#include "consolidation_test_fixture.h"

namespace quorvane {
namespace {

// ---------------------------------------------------------------- MergeMinutiae

struct Merge {
    std::unique_ptr<WorkArea> area = NewArea();
    MinutiaList target{}, source{};
    // Qualities run parallel to the minutiae: entry i belongs to minutia i of its list, so both
    // have to be filled together.
    uint8_t targetQuality[kMaxMinutiae] = {}, sourceQuality[kMaxMinutiae] = {};
    // Left at its initial value, the match has no pairs and moves nothing, which the addition
    // tests rely on to have source minutiae stay at the coordinates they give.
    MatchResult match{};
    int32_t cx = 0, cy = 0;

    // Appends without a bounds check, so a test must not pass more than kMaxMinutiae in total. The
    // quality is narrowed to a byte, which still lets 255 through for the hostile case.
    void Target(std::initializer_list<std::pair<Minutia, int>> minutiae) {
        for (const auto& [m, q] : minutiae) {
            targetQuality[target.count] = static_cast<uint8_t>(q);
            target.minutiae[target.count++] = m;
        }
    }
    void Source(std::initializer_list<Minutia> minutiae) {
        for (const Minutia& m : minutiae) {
            // A fixed quality for every source minutia; the expected 0x80 | 8 of matched ones and
            // the 4 of an added one start from this value.
            sourceQuality[source.count] = 8;
            source.minutiae[source.count++] = m;
        }
    }
    // Works in place: the target list and its qualities become the merged result, and the source
    // list and its qualities change too. Tests therefore read all their results from these members
    // afterwards.
    void Run() { MergeMinutiae(ConsolidationWorkOf(*area).merge, target, targetQuality, source, sourceQuality, cx, cy, match); }

    std::vector<std::pair<int, int>> Positions() const {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i < target.count; ++i) p.emplace_back(target.minutiae[i].x, target.minutiae[i].y);
        return p;
    }
    std::vector<int> Qualities() const { return std::vector<int>(targetQuality, targetQuality + target.count); }
};

// Directions count 240 steps to a full turn. The shift is taken off first, then the point is
// turned back about (cx, cy): in the last case (14, 4) less (4, 4) is (10, 0), and half a turn
// makes it (-10, 0). Directions lose the rotation modulo 240, so 30 - 60 gives 210.
TEST(MergeMinutiae, MapsTheSourceBackByTheInverseOfTheAlignment) {
    struct Case {
        int rotation, dx, dy, cx, cy;
        Minutia source;
        int x, y, direction;
    } cases[] = {
        {0, 5, -3, 50, 60, M(50, 60, 17), 45, 63, 17},
        {60, 0, 0, 100, 100, M(110, 100, 70), 100, 90, 10},
        {60, 0, 0, 100, 100, M(100, 95, 30), 95, 100, 210},
        {30, 0, 0, 100, 100, M(110, 100, 30), 107, 93, 0},   // 115850 / 16384 rounds to 7
        {120, 4, 4, 0, 0, M(14, 4, 0), -10, 0, 120},
    };
    for (const Case& c : cases) {
        Merge m;
        m.Target({{M(500, 500), 8}});
        m.Source({c.source});
        m.match.rotation = static_cast<int16_t>(c.rotation);
        m.match.dx = static_cast<int16_t>(c.dx);
        m.match.dy = static_cast<int16_t>(c.dy);
        m.cx = c.cx;
        m.cy = c.cy;
        m.Run();
        // The mapped coordinates can be read here because the merge overwrites the source list;
        // with no pairs set, no averaging is involved.
        EXPECT_EQ(m.source.minutiae[0].x, c.x) << "rotation " << c.rotation;
        EXPECT_EQ(m.source.minutiae[0].y, c.y) << "rotation " << c.rotation;
        EXPECT_EQ(m.source.minutiae[0].direction, c.direction) << "rotation " << c.rotation;
    }
}

TEST(MergeMinutiae, AveragesMatchedPairsAndRaisesTheirQualityUpTo15) {
    Merge m;
    // The target weighs three times the source. Directions average across the wrap: 230 and 10 (as
    // 250) give 235. The attribute parts above and within the low six bits are averaged apart: (60
    // + 30) / 4 rounds to 23 and (30 + 3) / 4 to 8. The type stays the target's 2.
    m.Target({{M(10, 10, 230, 2, 20 << 6 | 10), 14}, {M(-10, -10, 100), 8}});
    m.Source({M(13, 13, 10, 1, 30 << 6 | 3), M(-13, -13, 104)});
    m.match = Pairs({{0, 0}, {1, 1}});
    m.Run();
    ASSERT_EQ(m.target.count, 2);
    // (3 * 10 + 13) * 4 = 172, plus 8, / 16 = 11; -172 - 8 = -180, / 16 = -11.
    EXPECT_TRUE(SameMinutia(m.target.minutiae[0], M(11, 11, 235, 2, 23 << 6 | 8)));
    EXPECT_TRUE(SameMinutia(m.target.minutiae[1], M(-11, -11, 101)));
    // Each pair adds 3 here: 14 would become 17 and is held at 15, 8 becomes 11.
    EXPECT_EQ(m.Qualities(), (std::vector<int>{15, 11}));
    // The high bit marks a source minutia as matched, while the low bits keep its quality.
    EXPECT_EQ(m.sourceQuality[0], 0x80 | 8);
    EXPECT_EQ(m.sourceQuality[1], 0x80 | 8);
}

TEST(MergeMinutiae, AveragesATargetMinutiaOncePerPair) {
    Merge m;
    m.Target({{M(0, 0, 0), 10}});
    m.Source({M(16, 0, 0), M(16, 0, 0)});
    // A pair names the source position first and the target position second, so both source
    // minutiae go to target 0 here.
    m.match = Pairs({{0, 0}, {1, 0}});
    m.Run();
    // 0 -> 4 -> (12 + 16) / 4 = 7; the quality is raised twice and capped.
    EXPECT_EQ(m.target.minutiae[0].x, 7);
    EXPECT_EQ(m.Qualities(), (std::vector<int>{15}));
}

// Four matched corners of a 100-pixel square (matched octagon x, y 0..100,
// inner 25..75; x + y 0..200, inner 50..150; x - y -100..100, inner -50..50)
// and unmatched target minutiae inside and outside.
TEST(MergeMinutiae, LowersUnmatchedMinutiaeInTheMatchedAreaAndRefillsAShortList) {
    Merge m;
    m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8},
              {M(50, 50), 8},   // inner: -2
              {M(10, 50), 8},   // matched area only: -1
              {M(150, 50), 8},  // outside: unchanged
              {M(50, 52), 1},   // inner: 0, dropped
              {M(10, 60), 2},   // -1: 1, dropped
              {M(60, 50), 3},   // -2: 1, dropped
              {M(52, 50), 0}, {M(54, 50), 2}, {M(56, 50), 1}});  // all 0, dropped
    // The source corners coincide with the target's, so averaging leaves them in place and the
    // matched area has exactly the stated bounds.
    m.Source({M(0, 0), M(100, 0), M(0, 100), M(100, 100)});
    m.match = Pairs({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    // Dropped minutiae of equal quality return in list order. Two of quality 1 and three of
    // quality 0 fill places 8 to 12, so (56, 50) stays out.
    m.Run();
    // 7 kept; fewer than 10: the dropped ones of quality 1, then of quality 0, up to 12.
    EXPECT_EQ(m.Positions(), (std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {0, 100}, {100, 100}, {50, 50},
                                                                {10, 50}, {150, 50}, {10, 60}, {60, 50}, {50, 52},
                                                                {52, 50}, {54, 50}}));
    // Refilled minutiae carry their lowered quality, not the one they came with: (60, 50) returns
    // with 1 instead of 3.
    EXPECT_EQ(m.Qualities(), (std::vector<int>{11, 11, 11, 11, 6, 7, 8, 1, 1, 0, 0, 0}));
}

TEST(MergeMinutiae, RefillsOnlyBelowTenMinutiae) {
    Merge m;
    // The six at x 150 lie outside the matched square and keep their 8, so ten remain with the
    // corners. (50, 50) falls to 0 and is dropped, and ten is already enough to keep it out.
    m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8}, {M(150, 0), 8}, {M(150, 20), 8},
              {M(150, 40), 8}, {M(150, 60), 8}, {M(150, 80), 8}, {M(150, 100), 8}, {M(50, 50), 1}});
    m.Source({M(0, 0), M(100, 0), M(0, 100), M(100, 100)});
    m.match = Pairs({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    m.Run();
    EXPECT_EQ(m.target.count, 10);
}

struct AdditionCase {
    const char* what;
    Minutia source;
    bool added;
};

TEST(MergeMinutiae, AddsSourceMinutiaeOutsideTheWidenedTargetAreaApartFromKeptOnes) {
    // Target square: widened to x, y -5..105, x + y -3..203, x - y -103..103.
    const AdditionCase square[] = {
        {"x 105 is inside the margin", M(105, 50), false},
        {"x 106 is outside", M(106, 50), true},
        {"y -5 is inside", M(50, -5), false},
        {"y -6 is outside", M(50, -6), true},
        {"squared distance 121 from a kept minutia", M(111, 100), false},
        {"squared distance 122", M(111, 101), true},
    };
    // The last two cases lie beyond x 105, so only the distance to the corner (100, 100) decides
    // them: 11 * 11 = 121 is too near, and one more pixel in y gives 122.
    for (const AdditionCase& c : square) {
        Merge m;
        m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8}});
        m.Source({c.source});
        m.Run();
        EXPECT_EQ(m.target.count, c.added ? 5 : 4) << c.what;
        if (c.added) {
            EXPECT_EQ(m.targetQuality[4], 4) << c.what;
            EXPECT_TRUE(SameMinutia(m.target.minutiae[4], c.source)) << c.what;
        }
    }
    // Target diamond: x + y 50..150 widened to 47..153, x - y -50..50 to -53..53.
    const AdditionCase diamond[] = {
        {"x + y 153 is inside", M(76, 77), false},
        {"x + y 154 is outside", M(77, 77), true},
        {"x - y 53 is inside", M(76, 23), false},
        {"x - y 54 is outside", M(77, 23), true},
    };
    // These points are well within the x and y bounds 0..100 and far from the four kept minutiae,
    // which leaves the diagonal bounds alone to decide.
    for (const AdditionCase& c : diamond) {
        Merge m;
        m.Target({{M(50, 0), 8}, {M(0, 50), 8}, {M(100, 50), 8}, {M(50, 100), 8}});
        m.Source({c.source});
        m.Run();
        EXPECT_EQ(m.target.count, c.added ? 5 : 4) << c.what;
    }
}

TEST(MergeMinutiae, AddsNeighbouringSourceMinutiaeTogetherButNoMatchedOne) {
    Merge m;
    m.Target({{M(0, 0), 8}, {M(100, 0), 8}, {M(0, 100), 8}, {M(100, 100), 8}, {M(50, 50), 8}});
    // The first two are one pixel apart and both get in, so the distance rule holds against kept
    // target minutiae and not against ones just added. The third lies inside the target area; the
    // fourth is outside it but matched.
    m.Source({M(200, 50, 10, 2, 77), M(201, 50, 20), M(50, 50), M(-100, -100)});
    m.match = Pairs({{3, 4}});  // the far source minutia 3 is matched with the middle one
    m.Run();
    // The middle minutia moves to (3 * 50 - 100) / 4 = 12.5, rounded to 13.
    EXPECT_EQ(m.Positions(), (std::vector<std::pair<int, int>>{
                                 {0, 0}, {100, 0}, {0, 100}, {100, 100}, {13, 13}, {200, 50}, {201, 50}}));
    EXPECT_EQ(m.target.minutiae[5].type, 2);
    EXPECT_EQ(m.target.minutiae[5].attributes, 77);
}

TEST(MergeMinutiae, AddsNothingToSixtyKeptMinutiae) {
    // A full list takes none of the three far source minutiae; with two places free it takes two,
    // and the third must not be written past the end.
    for (const int kept : {kMaxMinutiae, kMaxMinutiae - 2}) {
        Merge m;
        for (int i = 0; i < kept; ++i) {
            m.targetQuality[i] = 8;
            m.target.minutiae[m.target.count++] = M(i % 8 * 20, i / 8 * 20);
        }
        m.Source({M(400, 0), M(400, 100), M(400, 200)});
        m.Run();
        EXPECT_EQ(m.target.count, kMaxMinutiae);
    }
}

TEST(MergeMinutiae, HostileCoordinatesAndAlignmentStayDefined) {
    Merge m;
    m.Target({{M(INT32_MIN, INT32_MAX, 239, 2, -1), 255}, {M(INT32_MAX, INT32_MIN), 0}});
    m.Source({M(INT32_MAX, INT32_MAX, 5), M(INT32_MIN, INT32_MIN, 200)});
    // Source position 7 and target position -3 do not exist in these lists of two.
    m.match = Pairs({{0, 0}, {1, 1}, {7, 0}, {0, -3}});  // positions outside the lists take no part
    m.match.pairCount = 4;
    m.match.rotation = -7;
    m.match.dx = INT16_MIN;
    m.match.dy = INT16_MAX;
    m.cx = INT32_MIN;
    m.cy = INT32_MAX;
    m.Run();
    // The surviving list is not pinned down beyond its size; the point is that the run completes
    // although sums and differences of such coordinates do not fit in 32 bits.
    EXPECT_LE(m.target.count, kMaxMinutiae);
}

}  // namespace
}  // namespace quorvane

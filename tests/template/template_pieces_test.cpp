// SPDX-License-Identifier: Apache-2.0
// The pieces of the template format: the checksum, the difference tables,
// the key sort, the structure distance and the thinning of structures.
#include "template_fixture.h"

namespace quorvane {
namespace {

TEST(TemplateChecksum, SumOfTheFirst510BytesModulo65536) {
    uint8_t t[FingerTemplate::kSize];
    std::memset(t, 0xFF, sizeof t);
    EXPECT_EQ(TemplateChecksum(t), 0xFC02);  // 510 * 255 = 130050
    std::memset(t, 0, sizeof t);
    t[0] = 1;
    t[509] = 2;
    t[510] = 0x77;  // the checksum bytes themselves are not summed
    t[511] = 0x77;
    EXPECT_EQ(TemplateChecksum(t), 3);
}

TEST(DifferenceTables, HoldTheirDefinitions) {
    for (int d = -30; d <= 30; ++d) {
        const int a = d < 0 ? -d : d;
        EXPECT_EQ(DirDiff30[d + 30], a < 30 - a ? a : 30 - a) << d;
    }
    for (int d = -16; d <= 15; ++d) EXPECT_EQ(AbsoluteDifference16[d + 16], d < 0 ? -d : d) << d;
}

TEST(SortKeysWithIndex, EqualKeysLandWhereTheQuicksortStepsPutThem) {
    struct Case {
        std::vector<int32_t> keys, sortedIndex;
    } cases[] = {
        {{5, 5, 1}, {2, 1, 0}},
        {{3, 1, 3, 1, 2}, {3, 1, 4, 2, 0}},
        {{2, 2, 2, 2}, {0, 1, 2, 3}},
        {{4, 3, 2, 1}, {3, 2, 1, 0}},
        {{7, 3, 7, 3, 7, 3}, {5, 1, 3, 2, 4, 0}},
        {{9}, {0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> keys = c.keys, index(c.keys.size());
        for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int32_t>(i);
        SortRangeStack stack;
        EXPECT_TRUE(SortKeysWithIndex(keys.data(), index.data(), static_cast<int32_t>(keys.size()), stack));
        EXPECT_EQ(index, c.sortedIndex);
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], c.keys[static_cast<size_t>(index[i])]);
    }
}

TEST(SortKeysWithIndex, SixtyKeysSortWithinTheStack) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        int32_t keys[60], index[60];
        for (int i = 0; i < 60; ++i) {
            keys[i] = static_cast<int32_t>(rng() % (round % 2 ? 10u : 100000u));
            index[i] = i;
        }
        SortRangeStack stack;
        ASSERT_TRUE(SortKeysWithIndex(keys, index, 60, stack));
        for (int i = 1; i < 60; ++i) ASSERT_LE(keys[i - 1], keys[i]);
    }
}

LocalStructure Uniform(int rd, int b, int dc) {
    LocalStructure s{};
    for (int k = 0; k < 3; ++k) {
        s.relativeDirection[k] = static_cast<uint8_t>(rd);
        s.bearing[k] = static_cast<uint8_t>(b);
        s.distanceCode[k] = static_cast<uint8_t>(dc);
    }
    return s;
}

TEST(StructureDistance, AgreeingSlotsAndTheirDifferences) {
    const LocalStructure base = Uniform(10, 7, 8);
    struct Case {
        const char* what;
        int slot0[3], slot1[3], slot2[3];  // relative direction, bearing, distance code of Q
        int32_t expected;
    } cases[] = {
        {"identical", {10, 7, 8}, {10, 7, 8}, {10, 7, 8}, 0},
        {"two equal slots", {10, 7, 8}, {10, 7, 8}, {20, 7, 8}, 12},
        {"one equal slot", {10, 7, 8}, {20, 7, 8}, {20, 7, 8}, 36},
        {"none", {0, 0, 0}, {20, 14, 0}, {25, 0, 15}, 36},
        {"three at the limit", {12, 9, 10}, {8, 5, 6}, {12, 5, 10}, 24},
        {"two at the limit", {12, 9, 10}, {8, 5, 6}, {10, 7, 11}, 28},
        {"bearing 3 apart", {10, 10, 8}, {10, 4, 8}, {10, 7, 8}, 36},
        {"distance 3 apart", {10, 7, 11}, {10, 7, 5}, {10, 7, 8}, 36},
    };
    for (const Case& c : cases) {
        LocalStructure q{};
        const int* slots[3] = {c.slot0, c.slot1, c.slot2};
        for (int s = 0; s < 3; ++s) {
            q.relativeDirection[s] = static_cast<uint8_t>(slots[s][0]);
            q.bearing[s] = static_cast<uint8_t>(slots[s][1]);
            q.distanceCode[s] = static_cast<uint8_t>(slots[s][2]);
        }
        EXPECT_EQ(StructureDistance(base, q), c.expected) << c.what;
        EXPECT_EQ(StructureDistance(q, base), c.expected) << c.what << " (reversed)";
    }
}

TEST(StructureDistance, RelativeDirectionsWrapAroundThirtySteps) {
    struct Case {
        int a, b;
        int32_t expected;
    } cases[] = {{0, 29, 3}, {0, 28, 6}, {1, 29, 6}, {0, 27, 36}, {29, 0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(StructureDistance(Uniform(c.a, 3, 3), Uniform(c.b, 3, 3)), c.expected) << c.a << " " << c.b;
}

TEST(StructureDistance, FieldsOutOfRangeDoNotAgree) {
    EXPECT_EQ(StructureDistance(Uniform(255, 255, 255), Uniform(0, 0, 0)), 36);
    EXPECT_EQ(StructureDistance(Uniform(255, 255, 255), Uniform(255, 255, 255)), 0);
}

// Thinning on made-up structures: structure k is unlike every other unless a
// case makes it a near copy of another.
class ThinStructuresTest : public ::testing::Test {
protected:
    std::unique_ptr<TemplateEncoderWork> work = std::make_unique<TemplateEncoderWork>();

    void Fill(int m) {
        std::memset(work.get(), 0x5A, sizeof *work);
        work->structureCount = m;
        for (int k = 0; k < m; ++k) {
            // Relative directions 3 apart within a bearing band of 10: no two slots agree.
            LocalStructure s = Uniform((3 * k) % 30, 3 * (k / 10), 0);
            s.centre = static_cast<uint8_t>(k);
            work->structures[k] = s;
        }
    }
    // Structure k becomes a copy of structure of, except slot `unlike` (-1: none).
    void CopyOf(int k, int of, int unlike) {
        LocalStructure s = work->structures[of];
        if (unlike >= 0) s.distanceCode[unlike] = 15;
        s.centre = static_cast<uint8_t>(k);
        work->structures[k] = s;
    }
    std::vector<int> KeptCentres(int32_t kept) {
        std::vector<int> centres;
        for (int k = 0; k < kept; ++k) centres.push_back(work->structures[k].centre);
        return centres;
    }
    static std::vector<int> Range(int from, int to, std::initializer_list<int> skip = {}) {
        std::vector<int> r;
        for (int k = from; k <= to; ++k)
            if (std::find(skip.begin(), skip.end(), k) == skip.end()) r.push_back(k);
        return r;
    }
};

TEST_F(ThinStructuresTest, NineteenOrFewerAreKeptAsTheyAre) {
    Fill(19);
    CopyOf(18, 17, -1);
    EXPECT_EQ(ThinStructures(*work), 19);
    EXPECT_EQ(KeptCentres(19), Range(0, 18));
}

TEST_F(ThinStructuresTest, UnrelatedStructuresAreCutToTheFirstNineteen) {
    Fill(25);
    EXPECT_EQ(ThinStructures(*work), 19);
    EXPECT_EQ(KeptCentres(19), Range(0, 18));
}

TEST_F(ThinStructuresTest, TwentyCopiesLoseTheOutermost) {
    Fill(20);
    for (int k = 1; k < 20; ++k) CopyOf(k, 0, -1);
    EXPECT_EQ(ThinStructures(*work), 19);
    EXPECT_EQ(KeptCentres(19), Range(0, 18));
}

TEST_F(ThinStructuresTest, TheOuterOfAClosePairGoesAndRemovedOnesStillBlock) {
    // 19 resembles 15 and 15 resembles 5, but 19 does not resemble 5: 19 goes
    // first; 15's most similar other is then the removed 19 (highest index
    // among equal distances), which saves 15 for now; 5 then removes 15.
    Fill(21);
    CopyOf(19, 15, 2);
    CopyOf(5, 15, 0);
    ASSERT_EQ(StructureDistance(work->structures[5], work->structures[19]), 36);
    EXPECT_EQ(ThinStructures(*work), 19);
    EXPECT_EQ(KeptCentres(19), Range(0, 20, {15, 19}));
}

TEST_F(ThinStructuresTest, AStructureWhoseNearestIsRemovedStays) {
    // 20 goes with 1 (the higher of the equally near 0 and 1). 1 and 0 then
    // both find the removed 20 first and stay; the cut keeps 0..18.
    Fill(21);
    CopyOf(1, 0, -1);
    CopyOf(20, 0, -1);
    EXPECT_EQ(ThinStructures(*work), 19);
    EXPECT_EQ(KeptCentres(19), Range(0, 18));
}

}  // namespace
}  // namespace quorvane

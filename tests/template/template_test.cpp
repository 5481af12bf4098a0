// SPDX-License-Identifier: Apache-2.0
// Template encoding: the local structures of records laid out for them, the
// walk from the centre, the blocks of known records, assembly.
#include "template_fixture.h"

namespace quorvane {
namespace {

// A centre minutia 0 at (300, 300) with neighbours 40 px ahead (link
// direction 0), 60 px behind (120) and 70 px above (180), and two far minutiae.
std::vector<uint8_t> Star(uint8_t centreDirection) {
    return RecordOf({{300, 300, 1, centreDirection},
                     {340, 300, 1, 0},
                     {240, 300, 1, 0},
                     {300, 230, 1, 0},
                     {-200, -200, 1, 0},
                     {700, -200, 2, 0}});
}

TEST_F(TemplateTest, SectorsAndBearingsAroundTheCentreDirection) {
    struct Case {
        uint8_t h;
        int distanceCode[3], bearing[3], relativeDirection[3];
    } cases[] = {
        {0, {2, 5, 6}, {3, 11, 11}, {0, 15, 7}},      // sectors 0, 2, 3
        {210, {2, 5, 6}, {7, 14, 14}, {0, 15, 7}},    // off 30 is still ahead
        {209, {6, 2, 5}, {0, 0, 7}, {7, 0, 15}},      // off 31 is sector 1, off 211 ahead again
        {29, {2, 5, 6}, {0, 7, 7}, {0, 15, 7}},       // off 211 ahead
        {30, {5, 6, 2}, {14, 14, 14}, {15, 7, 0}},    // slot 0 from sector 1 at off 90: 120 capped to 119
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Encode(Star(c.h)), FeatureResult::kOk);
        ASSERT_EQ(block[0], 1) << int(c.h);
        const Unpacked u = StructureAt(block, 0);
        EXPECT_EQ(u.centre, 0);
        EXPECT_EQ(u.direction, c.h);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(u.distanceCode[s], c.distanceCode[s]) << int(c.h) << " slot " << s;
            EXPECT_EQ(u.bearing[s], c.bearing[s]) << int(c.h) << " slot " << s;
            EXPECT_EQ(u.relativeDirection[s], c.relativeDirection[s]) << int(c.h) << " slot " << s;
        }
    }
}

TEST_F(TemplateTest, LinksRunFrom20To140Pixels) {
    // The neighbour ahead of the star's centre at several offsets: it forms
    // the third sector only while it is linked.
    struct Case {
        int dx, dy;
        int code;  // -1: not linked
    } cases[] = {{20, 0, 0}, {19, 0, -1}, {12, 16, 0}, {14, 14, -1}, {27, 0, 0}, {28, 0, 1},
                 {140, 0, 15}, {141, 0, -1}, {99, 99, -1}};
    for (const Case& c : cases) {
        const auto record = RecordOf({{300, 300, 1, 0},
                                      {300 + c.dx, 300 + c.dy, 1, 0},
                                      {240, 300, 1, 0},
                                      {300, 230, 1, 0},
                                      {-200, -200, 1, 0},
                                      {700, -200, 2, 0}});
        ASSERT_EQ(Encode(record), FeatureResult::kOk);
        const int k = FindCentre(block, 0);
        if (c.code < 0) {
            EXPECT_EQ(k, -1) << c.dx << "," << c.dy;
            continue;
        }
        ASSERT_GE(k, 0) << c.dx << "," << c.dy;
        EXPECT_EQ(StructureAt(block, k).distanceCode[0], c.code) << c.dx << "," << c.dy;
    }
}

TEST_F(TemplateTest, NearestNeighbourPerSectorAndTheFarthestOfFourDropped) {
    // Four neighbours all 50 px away, one per sector: sector 0 (the lowest of
    // the equally far) is dropped. Two more in sector 1 at 50 px: the lowest
    // index stays. Own directions tell the neighbours apart.
    const auto record = RecordOf({{300, 300, 1, 0},
                                  {350, 300, 1, 8},     // sector 0
                                  {300, 350, 1, 68},    // sector 1: relative direction 1
                                  {250, 300, 1, 136},   // sector 2: 2
                                  {300, 250, 1, 204},   // sector 3: 3
                                  {330, 340, 1, 0},     // sector 1, also 50 px, later index
                                  {-200, -200, 1, 0}});
    ASSERT_EQ(Encode(record), FeatureResult::kOk);
    const int k = FindCentre(block, 0);
    ASSERT_GE(k, 0);
    const Unpacked u = StructureAt(block, k);
    EXPECT_EQ(u.relativeDirection[0], 1);
    EXPECT_EQ(u.relativeDirection[1], 2);
    EXPECT_EQ(u.relativeDirection[2], 3);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(u.distanceCode[s], 3);
}

TEST_F(TemplateTest, ANearerNeighbourWinsItsSector) {
    // As before, but sector 0 holds the nearest neighbour: sector 3 (farthest) is dropped.
    const auto record = RecordOf({{300, 300, 1, 0},
                                  {330, 300, 1, 8},
                                  {300, 350, 1, 68},
                                  {250, 300, 1, 136},
                                  {300, 240, 1, 204},
                                  {-200, -200, 1, 0}});
    ASSERT_EQ(Encode(record), FeatureResult::kOk);
    const Unpacked u = StructureAt(block, FindCentre(block, 0));
    EXPECT_EQ(u.relativeDirection[0], 1);
    EXPECT_EQ(u.relativeDirection[1], 1);
    EXPECT_EQ(u.relativeDirection[2], 2);
    EXPECT_EQ(u.distanceCode[0], 1);
}

TEST_F(TemplateTest, RecordWithoutLinksGivesAnEmptyBlock) {
    const auto record = RecordOf({{-250, -250, 1, 0},
                                  {-50, -250, 2, 10},
                                  {150, -250, 1, 20},
                                  {-250, 0, 2, 30},
                                  {-50, 0, 1, 40},
                                  {150, 0, 2, 50}});
    ASSERT_EQ(Encode(record), FeatureResult::kOk);
    for (uint8_t b : block) ASSERT_EQ(b, 0);

    uint8_t t[FingerTemplate::kSize];
    ASSERT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), record.data(), t), FeatureResult::kOk);
    EXPECT_EQ(std::memcmp(t, record.data(), kRecordSize), 0);
    for (size_t i = FingerTemplate::kBlockOffset; i < FingerTemplate::kChecksumOffset; ++i) ASSERT_EQ(t[i], 0);
    EXPECT_EQ(ReadLe16(t + FingerTemplate::kChecksumOffset), TemplateChecksum(t));
}

// The first n points of a grid 6 wide and 30 px apart: every point off the
// corners has three or four sectors filled.
std::vector<uint8_t> GridRecord(int n, int directionStep) {
    MinutiaList list{};
    list.count = n;
    for (int i = 0; i < n; ++i)
        list.minutiae[i] = Minutia{0, 20 + 30 * (i % 6), 10 + 30 * (i / 6), 1,
                                   static_cast<uint8_t>((i * directionStep) % 240)};
    std::vector<uint8_t> record(kRecordSize);
    EXPECT_EQ(EncodeRecord(list, nullptr, record.data()), FeatureResult::kOk);
    return record;
}

std::vector<int> Centres(const uint8_t* block) {
    std::vector<int> centres;
    for (int k = 0; k < block[0]; ++k) centres.push_back(StructureAt(block, k).centre);
    return centres;
}

TEST_F(TemplateTest, TheWalkStopsAtThirtyAndThinningLeavesNineteen) {
    ASSERT_EQ(Encode(GridRecord(60, 13)), FeatureResult::kOk);  // 52 centres could give a structure
    EXPECT_EQ(TemplateEncoderWorkOf(*area).structureCount, 30);
    EXPECT_EQ(Centres(block),
              (std::vector<int>{26, 27, 32, 33, 34, 31, 28, 21, 20, 25, 39, 40, 37, 35, 30, 29, 24, 23, 18}));
    for (size_t i = 2 + 7 * 19; i < sizeof block; ++i) EXPECT_EQ(block[i], 0);
}

TEST_F(TemplateTest, ExactlyNineteenStructuresAreAllWrittenInCentreOrder) {
    // 23 grid points, 4 of them corners: 19 structures, no thinning. Many
    // points lie equally far from the centre; the key sort orders them.
    ASSERT_EQ(Encode(GridRecord(23, 0)), FeatureResult::kOk);
    EXPECT_EQ(TemplateEncoderWorkOf(*area).structureCount, 19);
    EXPECT_EQ(Centres(block),
              (std::vector<int>{14, 15, 8, 9, 3, 20, 16, 7, 2, 21, 10, 13, 1, 4, 19, 11, 17, 12, 6}));
}

// Blocks written by an independent implementation of the encoder.
TEST_F(TemplateTest, BlocksOfKnownRecords) {
    const std::vector<uint8_t> expected25 = {
        0x10, 0x00, 0xf8, 0x2e, 0x12, 0x12, 0xe1, 0x08, 0x58, 0x59, 0x1f, 0x21, 0x91, 0x97, 0x0d, 0xcb, 0x5b, 0x21,
        0x22, 0xd1, 0x88, 0x03, 0xd5, 0x1a, 0x27, 0x24, 0xe1, 0xaa, 0x12, 0x4e, 0xa0, 0x04, 0x41, 0x22, 0x9e, 0x02,
        0x8e, 0xe8, 0x66, 0x12, 0x35, 0xe3, 0x17, 0xc1, 0xf3, 0x39, 0x24, 0x71, 0x32, 0x07, 0x11, 0x62, 0x44, 0x21,
        0x22, 0x9e, 0x18, 0x18, 0x1c, 0x46, 0x11, 0x32, 0x9b, 0x0c, 0x84, 0x73, 0x48, 0x22, 0x61, 0x11, 0x13, 0x95,
        0x40, 0x3e, 0x41, 0x42, 0xb0, 0x11, 0x07, 0xfd, 0x4d, 0x12, 0xc5, 0x8c, 0x16, 0x7a, 0x33, 0x1e, 0x12, 0x65,
        0x27, 0x04, 0x2c, 0xb6, 0x36, 0x12, 0x35, 0xe3, 0x01, 0x47, 0xa9, 0x19, 0x74, 0x12, 0x47, 0x06, 0xba, 0x08,
        0x1d, 0x22, 0x21, 0xca, 0x0b, 0x3d};
    const std::vector<uint8_t> expected60 = {
        0x13, 0x00, 0xf8, 0x2e, 0x12, 0x12, 0xe1, 0x08, 0x58, 0x19, 0x1d, 0x21, 0x91, 0x99, 0x0d, 0xcb, 0x5b, 0x21,
        0x22, 0xd1, 0x88, 0x03, 0xd5, 0x16, 0x27, 0x21, 0xa1, 0xaa, 0x12, 0x4e, 0xa0, 0x04, 0x41, 0x22, 0x9e, 0x02,
        0x8e, 0xf7, 0x18, 0x21, 0xb1, 0xba, 0x17, 0xc1, 0xf3, 0x39, 0x24, 0x71, 0x32, 0x07, 0x11, 0x64, 0x0e, 0x21,
        0x02, 0x9e, 0x3a, 0x26, 0xe2, 0x45, 0x11, 0x22, 0x99, 0x18, 0x18, 0x3d, 0x02, 0x11, 0x22, 0x9a, 0x1d, 0x8b,
        0x1c, 0x02, 0x11, 0x32, 0xab, 0x0c, 0x84, 0x84, 0x22, 0x12, 0x64, 0x37, 0x35, 0xa3, 0xc7, 0x1a, 0x12, 0x42,
        0x44, 0x21, 0xb7, 0x20, 0x3c, 0x21, 0x42, 0xb2, 0x2c, 0x04, 0x4b, 0x27, 0x12, 0x01, 0x80, 0x2f, 0xd9, 0x99,
        0x13, 0x25, 0x0a, 0xe6, 0x3b, 0x6d, 0x99, 0x69, 0x11, 0x72, 0xee, 0x2a, 0x66, 0x33, 0x1e, 0x12, 0x65, 0x27,
        0x04, 0x2c, 0xa6, 0x0c, 0x22, 0x51, 0xdd, 0x2b, 0xad};
    struct Case {
        int n;
        const std::vector<uint8_t>& expected;
        uint16_t checksum;
    } cases[] = {{25, expected25, 0x4ba7}, {60, expected60, 0x8a31}};
    for (const Case& c : cases) {
        const auto record = FormulaRecord(c.n);
        uint8_t t[FingerTemplate::kSize];
        ASSERT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), record.data(), t), FeatureResult::kOk);
        const uint8_t* b = t + FingerTemplate::kBlockOffset;
        EXPECT_EQ(std::vector<uint8_t>(b, b + c.expected.size()), c.expected) << c.n;
        for (size_t i = c.expected.size(); i < FingerTemplate::kBlockSize; ++i) EXPECT_EQ(b[i], 0) << c.n;
        EXPECT_EQ(t[510], c.checksum & 0xFF);
        EXPECT_EQ(t[511], c.checksum >> 8);
    }
}

TEST_F(TemplateTest, RecordsThatDoNotDecodeLeaveTheOutputAlone) {
    auto badCount = FormulaRecord(10);
    badCount[3] = 5;
    auto badType = FormulaRecord(10);
    badType[4 + 6 * 9 + 2] |= 0x30;  // type 3 in the last slot
    auto tooMany = FormulaRecord(10);
    tooMany[3] = 61;
    const std::pair<const std::vector<uint8_t>*, FeatureResult> cases[] = {
        {&badCount, FeatureResult::kBadMinutiaCount},
        {&badType, FeatureResult::kBadMinutiaType},
        {&tooMany, FeatureResult::kBadMinutiaCount}};
    for (const auto& [record, why] : cases) {
        EXPECT_EQ(Encode(*record), why);
        for (uint8_t b : block) ASSERT_EQ(b, 0xEE);
        uint8_t t[FingerTemplate::kSize];
        std::memset(t, 0xEE, sizeof t);
        EXPECT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), record->data(), t), why);
        for (uint8_t b : t) ASSERT_EQ(b, 0xEE);
    }
}

TEST_F(TemplateTest, AssemblyCopiesTheRecordAsItIs) {
    auto record = FormulaRecord(30);
    record[2] = 0x30;  // neither the header nor the trailer is looked at
    record[368] = 0x00;
    uint8_t t[FingerTemplate::kSize];
    ASSERT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), record.data(), t), FeatureResult::kOk);
    EXPECT_EQ(std::memcmp(t, record.data(), kRecordSize), 0);
    ASSERT_EQ(Encode(record), FeatureResult::kOk);
    EXPECT_EQ(std::memcmp(t + FingerTemplate::kBlockOffset, block, sizeof block), 0);
    EXPECT_EQ(ReadLe16(t + 510), TemplateChecksum(t));

    // The record may lie in the work area the encoder clears.
    std::memcpy(area->bytes, record.data(), kRecordSize);
    uint8_t again[FingerTemplate::kSize];
    ASSERT_EQ(AssembleTemplate(TemplateEncoderWorkOf(*area), area->bytes, again), FeatureResult::kOk);
    EXPECT_EQ(std::memcmp(t, again, sizeof t), 0);
}

// Any 370 bytes: no access outside the buffers (exact-size heap buffers, so
// the address sanitizer sees any), no dependence on what the work area held,
// and a well-formed block.
TEST(EncodeTemplate, AnyBytesAreSafe) {
    auto clean = std::make_unique<WorkArea>();
    auto dirty = std::make_unique<WorkArea>();
    std::memset(clean->bytes, 0, kWorkAreaSize);
    std::mt19937 rng(2024);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> record(kRecordSize);
        for (uint8_t& b : record) b = static_cast<uint8_t>(rng());
        if (round % 4 != 0) {
            record[3] = static_cast<uint8_t>(6 + rng() % 55);
            for (int i = 0; i < 60; ++i) {
                uint8_t& typeByte = record[static_cast<size_t>(4 + 6 * i + 2)];
                typeByte = static_cast<uint8_t>((typeByte & 0xCF) | ((1 + rng() % 2) << 4));
                if (round % 2) typeByte &= 0xF1;  // coordinates within -256..255: more links
            }
        }
        std::memset(dirty->bytes, static_cast<int>(rng() & 0xFF), kWorkAreaSize);
        std::vector<uint8_t> a(FingerTemplate::kBlockSize), b(FingerTemplate::kBlockSize);
        const FeatureResult ra = EncodeTemplate(TemplateEncoderWorkOf(*clean), record.data(), a.data());
        const FeatureResult rb = EncodeTemplate(TemplateEncoderWorkOf(*dirty), record.data(), b.data());
        ASSERT_EQ(ra, rb);
        if (!Succeeded(ra)) continue;
        ++decoded;
        ASSERT_EQ(a, b) << round;
        ASSERT_LE(a[0], 19);
        ASSERT_EQ(a[1], 0);
        for (size_t i = 2 + 7 * size_t{a[0]}; i < a.size(); ++i) ASSERT_EQ(a[i], 0);
        for (int k = 0; k < a[0]; ++k) {
            const Unpacked u = StructureAt(a.data(), k);
            ASSERT_LT(u.centre, record[3]);
            for (int s = 0; s < 3; ++s) {
                ASSERT_LE(u.relativeDirection[s], 29);
                ASSERT_LE(u.bearing[s], 14);
            }
        }
    }
    EXPECT_GT(decoded, 2000);
}

}  // namespace
}  // namespace quorvane

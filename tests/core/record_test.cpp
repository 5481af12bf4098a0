// SPDX-License-Identifier: Apache-2.0
#include "core/feature_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_order.h"

namespace quorvane {
namespace {

// Checks EncodeRecord and DecodeRecord against fixed byte positions, rejection rules and a full
// round trip. ListOf builds an encodable list whose fields vary with the index, and the tests then
// overwrite single fields or single record bytes. Encoding writes any coordinate shift back into
// the caller's list, so comparisons made afterwards are against the list as encoding left it.
// ListOf writes n slots unchecked, so n must not exceed 60; with the default arguments x ends at
// 423 and y at 197, which need no shift.
MinutiaList ListOf(int n, int x0 = 10, int step = 7) {
    MinutiaList l{};
    l.count = n;
    for (int i = 0; i < n; ++i) {
        Minutia& m = l.minutiae[i];
        m.x = x0 + step * i;
        m.y = 20 + 3 * i;
        m.type = static_cast<uint8_t>(1 + i % 2);
        m.direction = static_cast<uint8_t>((i * 37) % 240);
        m.attributes = (i * 131) % 4096;
    }
    return l;
}

TEST(EncodeRecord, RejectsCountsOutsideSixToSixty) {
    for (int n : {0, 5, 61}) {
        // Only 60 slots are filled for the count of 61, because filling 61 would write past the
        // array; the next line then sets the count on its own.
        MinutiaList l = ListOf(n > 60 ? 60 : n);
        l.count = n;
        uint8_t record[kRecordSize];
        // 0xEE differs from 0x33, the first byte of an encoded record, so a header written before
        // the count check would show.
        std::memset(record, 0xEE, sizeof record);
        EXPECT_EQ(EncodeRecord(l, nullptr, record), FeatureResult::kBadMinutiaCount) << n;
        EXPECT_EQ(record[0], 0xEE) << "nothing written for count " << n;
    }
}

TEST(EncodeRecord, LayoutOfHeaderSlotAndTrailer) {
    MinutiaList l = ListOf(6);
    l.minutiae[0] = Minutia{0xABC, -3, 700, 2, 239};
    uint8_t record[kRecordSize];
    ASSERT_EQ(EncodeRecord(l, nullptr, record), FeatureResult::kOk);
    EXPECT_EQ(record[0], 0x33);
    EXPECT_EQ(record[1], 0x30);
    EXPECT_EQ(record[2], 0x31);
    EXPECT_EQ(record[3], 6);
    const uint32_t p = ReadLe24(record + 4);
    // P holds the type from bit 20, x + 256 from bit 10 and y + 256 from bit 0: -3 gives 253 and
    // 700 gives 956.
    EXPECT_EQ(p, (2u << 20) | (253u << 10) | 956u);
    // The attributes take the upper 12 bits and the quality the lower 4; without a quality array
    // the nibble is 8.
    EXPECT_EQ(ReadLe16(record + 7), (0xABCu << 4) | 8u);
    EXPECT_EQ(record[9], 239);
    // Six slots of 6 bytes after the 4-byte header end at offset 40, and everything from there to
    // the trailer at 366 must be zero.
    for (size_t i = 4 + 6 * 6; i < 366; ++i) ASSERT_EQ(record[i], 0) << i;
    EXPECT_EQ(record[366], 0x95);
    EXPECT_EQ(record[367], 0xEE);
    EXPECT_EQ(record[368], 0x33);
    EXPECT_EQ(record[369], 0x01);
}

TEST(EncodeRecord, NormalisesEachAxisAndKeepsTheShiftedList) {
    constexpr FeatureResult kOk = FeatureResult::kOk, kWide = FeatureResult::kSpreadTooWide;
    struct Case {
        int lo, hi;
        FeatureResult result;
        // Ten bits per axis cover -256..767. A list outside that range moves just far enough to
        // fit: -300 becomes -256 with +44, and 800 becomes 767 with -33. A spread of 1023 still
        // fits, 1024 does not. The shift of a rejected case is not read.
        int shift;
    } cases[] = {{-300, 100, kOk, 44}, {0, 800, kOk, -33}, {-300, 800, kWide, 0}, {-256, 767, kOk, 0},
                 {0, 1023, kOk, -256}, {0, 1024, kWide, 0}};
    for (const Case& c : cases) {
        MinutiaList l = ListOf(6);
        // Slots 0 and 1 carry the extremes; the other x values, 24 to 45, lie between them in each
        // case and so don't affect the shift.
        l.minutiae[0].x = c.lo;
        l.minutiae[1].x = c.hi;
        const int y1 = l.minutiae[1].y;
        uint8_t record[kRecordSize];
        ASSERT_EQ(EncodeRecord(l, nullptr, record), c.result) << c.lo << ".." << c.hi;
        if (c.result == kOk) {
            EXPECT_EQ(l.minutiae[0].x, c.lo + c.shift);
            EXPECT_EQ(l.minutiae[1].x, c.hi + c.shift);
            EXPECT_EQ(l.minutiae[1].y, y1) << "the other axis keeps its values";
        }
    }
}

TEST(EncodeRecord, HostileCoordinatesAreRejectedWithoutOverflow) {
    MinutiaList l = ListOf(6);
    // The spread here is 4294967295, which doesn't fit in int32; wrapped to 32 bits it would be -1
    // and could pass for a narrow list.
    l.minutiae[0].x = INT32_MIN;
    l.minutiae[1].x = INT32_MAX;
    uint8_t record[kRecordSize];
    EXPECT_EQ(EncodeRecord(l, nullptr, record), FeatureResult::kSpreadTooWide);
}

TEST(RecordRoundTrip, SixtyMinutiaeWithQualities) {
    // x runs from -200 to 685, so negative coordinates are covered without a shift.
    MinutiaList l = ListOf(60, -200, 15);
    uint8_t q[60];
    for (int i = 0; i < 60; ++i) {
        l.minutiae[i].direction = static_cast<uint8_t>(i * 4);
        // The high nibble is set on purpose: only the low four bits are stored, so 0xF5 must come
        // back as 5.
        q[i] = static_cast<uint8_t>(0xF0 | (i % 16));
    }
    uint8_t record[kRecordSize];
    ASSERT_EQ(EncodeRecord(l, q, record), FeatureResult::kOk);
    MinutiaList back;
    uint8_t qback[60];
    ASSERT_EQ(DecodeRecord(record, back, qback), FeatureResult::kOk);
    ASSERT_EQ(back.count, 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(back.minutiae[i].x, l.minutiae[i].x);
        EXPECT_EQ(back.minutiae[i].y, l.minutiae[i].y);
        EXPECT_EQ(back.minutiae[i].type, l.minutiae[i].type);
        EXPECT_EQ(back.minutiae[i].direction, l.minutiae[i].direction);
        EXPECT_EQ(back.minutiae[i].attributes, l.minutiae[i].attributes);
        EXPECT_EQ(qback[i], i % 16);
    }
}

TEST(RecordRoundTrip, AttributesKeepTheirLowTwelveBits) {
    MinutiaList l = ListOf(6);
    l.minutiae[2].attributes = 4096 + 77;
    uint8_t record[kRecordSize];
    ASSERT_EQ(EncodeRecord(l, nullptr, record), FeatureResult::kOk);
    MinutiaList back;
    ASSERT_EQ(DecodeRecord(record, back, nullptr), FeatureResult::kOk);
    EXPECT_EQ(back.minutiae[2].attributes, 77);
}

TEST(DecodeRecord, FailuresAndWhatTheyLeave) {
    MinutiaList l = ListOf(8);
    uint8_t record[kRecordSize];
    ASSERT_EQ(EncodeRecord(l, nullptr, record), FeatureResult::kOk);

    MinutiaList back;
    uint8_t bad[kRecordSize];
    // The count is a single byte, so 255 is the largest a record can claim.
    for (int count : {5, 61, 255}) {
        std::memcpy(bad, record, sizeof bad);
        bad[3] = static_cast<uint8_t>(count);
        EXPECT_EQ(DecodeRecord(bad, back, nullptr), FeatureResult::kBadMinutiaCount);
        // The rejected count is still reported in the list, but no slot is decoded: x stays 0
        // although the record holds 10 there. A caller must check the result before using count as
        // a loop bound.
        EXPECT_EQ(back.count, count);
        EXPECT_EQ(back.minutiae[0].x, 0);
    }

    std::memcpy(bad, record, sizeof bad);
    // Slot 7 starts at 4 + 6 * 7 = 46, and its third byte holds bits 16..23 of P, so 0x30 covers
    // the two type bits.
    bad[4 + 6 * 7 + 2] |= 0x30;  // type 3 in the last used slot
    EXPECT_EQ(DecodeRecord(bad, back, nullptr), FeatureResult::kBadMinutiaType);
    EXPECT_EQ(back.minutiae[6].x, l.minutiae[6].x) << "earlier slots stay filled";

    std::memcpy(bad, record, sizeof bad);
    // The low nibble is kept because it holds the top four bits of x.
    bad[4 + 2] &= 0x0F;  // type 0 in the first slot
    EXPECT_EQ(DecodeRecord(bad, back, nullptr), FeatureResult::kBadMinutiaType);
}

TEST(DecodeRecord, IgnoresHeaderTrailerAndHighBits) {
    MinutiaList l = ListOf(7);
    uint8_t record[kRecordSize];
    ASSERT_EQ(EncodeRecord(l, nullptr, record), FeatureResult::kOk);
    // Byte 3 is left alone, since it is the count and decoding does depend on it.
    record[0] = record[1] = record[2] = 0xFF;
    record[366] = record[369] = 0;
    record[4 + 2] |= 0xC0;  // bits 22..23 of P
    MinutiaList back;
    ASSERT_EQ(DecodeRecord(record, back, nullptr), FeatureResult::kOk);
    EXPECT_EQ(back.minutiae[0].type, l.minutiae[0].type);
    // Slots past the count must come back cleared, even though back is declared without an
    // initialiser.
    for (int i = back.count; i < kMaxMinutiae; ++i) EXPECT_EQ(back.minutiae[i].type, 0);
}

}  // namespace
}  // namespace quorvane

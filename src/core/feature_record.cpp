// SPDX-License-Identifier: Apache-2.0
#include "core/feature_record.h"

#include <cstring>

#include "core/byte_order.h"

namespace quorvane {

namespace {

constexpr int32_t kLowest = -256;  // coordinates are stored as value + 256 in 10 bits
constexpr int32_t kHighest = 767;

// Shift that brings [lo, hi] into the storable range (the low end wins).
int32_t NormalisingShift(int32_t lo, int32_t hi) {
    // For lo = -300 the shift is 44. With a spread below 1024, moving one end onto its limit keeps
    // the other inside too, since -256 + 1023 = 767.
    if (lo < kLowest) return kLowest - lo;
    if (hi > kHighest) return kHighest - hi;
    return 0;
}

}  // namespace

FeatureResult EncodeRecord(MinutiaList& list, const uint8_t* qualities, uint8_t* record) {
    const int32_t n = list.count;
    // Must come before BoundsOf, which reads minutia 0 even when the list is empty.
    if (n < kMinRecordMinutiae || n > kMaxMinutiae) return FeatureResult::kBadMinutiaCount;

    const auto [minX, maxX, minY, maxY] = BoundsOf(list, n);
    // 64-bit spreads: hostile lists may hold any int32 coordinates.
    if (int64_t{maxX} - minX >= 1024 || int64_t{maxY} - minY >= 1024) return FeatureResult::kSpreadTooWide;

    const int32_t shiftX = NormalisingShift(minX, maxX);
    const int32_t shiftY = NormalisingShift(minY, maxY);
    // Both axes move by one shift for the whole list, so relative positions are kept; the caller's
    // list stays shifted.
    if (shiftX != 0 || shiftY != 0) {
        for (int32_t i = 0; i < n; ++i) {
            list.minutiae[i].x += shiftX;
            list.minutiae[i].y += shiftY;
        }
    }

    // Slots past n, and bytes 364 and 365 after the sixtieth slot, stay zero.
    std::memset(record, 0, kRecordSize);
    record[0] = 0x33;
    record[1] = 0x30;
    record[2] = kRecordVersion;
    record[3] = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        const Minutia& m = list.minutiae[i];
        if (m.x < kLowest || m.x > kHighest || m.y < kLowest || m.y > kHighest) return FeatureResult::kSpreadTooWide;
        uint8_t* slot = record + 4 + 6 * i;
        // Type sits in bits 20..21, x in 10..19, y in 0..9. Type 1 at x = 10, y = 20 packs 266 and
        // 276 into 0x142914.
        const uint32_t p = uint32_t{m.type} << 20 | static_cast<uint32_t>(m.x + 256) << 10 |
                           static_cast<uint32_t>(m.y + 256);
        WriteLe24(slot, p);
        const uint32_t nibble = qualities ? (qualities[i] & 15u) : 8u;
        // Only the low 12 bits of attributes survive, above the quality nibble in the 16-bit
        // field.
        WriteLe16(slot + 3, static_cast<uint32_t>(m.attributes) << 4 | nibble);
        slot[5] = m.direction;
    }
    WriteLe32(record + 366, RecordTrailer);
    return FeatureResult::kOk;
}

FeatureResult DecodeRecord(const uint8_t* record, MinutiaList& list, uint8_t* qualities) {
    // Clears the entries past the count, so nothing of an earlier record remains in the list.
    list = MinutiaList{};
    list.count = record[3];
    // Bounds the loop below: slot 59 ends at byte 363, inside the record and the list. Header and
    // trailer are not checked here.
    if (list.count < kMinRecordMinutiae || list.count > kMaxMinutiae) return FeatureResult::kBadMinutiaCount;
    for (int32_t i = 0; i < list.count; ++i) {
        const uint8_t* slot = record + 4 + 6 * i;
        const uint32_t p = ReadLe24(slot);
        Minutia& m = list.minutiae[i];
        // Two bits can also hold 0 or 3, which are refused.
        const uint32_t type = (p >> 20) & 3;
        if (type != kRidgeEnding && type != kBifurcation) return FeatureResult::kBadMinutiaType;
        // Undoes the offset of EncodeRecord: a stored 276 gives 20, and any 10-bit value lands in
        // -256..767.
        m.y = static_cast<int32_t>(p & 1023) - 256;
        m.x = static_cast<int32_t>((p >> 10) & 1023) - 256;
        m.type = static_cast<uint8_t>(type);
        m.direction = slot[5];
        const uint32_t q = ReadLe16(slot + 3);
        m.attributes = static_cast<int32_t>(q >> 4);
        if (qualities) qualities[i] = static_cast<uint8_t>(q & 15);
    }
    return FeatureResult::kOk;
}

}  // namespace quorvane

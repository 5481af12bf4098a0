// SPDX-License-Identifier: Apache-2.0
// The 370-byte feature record and its in-memory form, the minutia list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/feature_result.h"

namespace quorvane {

inline constexpr int kMaxMinutiae = 60;
inline constexpr int kMinRecordMinutiae = 6;
inline constexpr size_t kRecordSize = 370;
inline constexpr uint32_t RecordTrailer = 20180629;  // bytes 366..369 of every record
inline constexpr uint8_t kRecordVersion = 0x31;        // "1"

enum MinutiaType : uint8_t { kRidgeEnding = 1, kBifurcation = 2 };

struct Minutia {
    int32_t attributes;  // bits 6..11 ridge-period measure, bits 0..5 orientation spread
    int32_t x;           // column in working-image pixels
    int32_t y;           // row, counted downwards
    uint8_t type;        // kRidgeEnding or kBifurcation
    uint8_t direction;   // Direction 0..239
};

struct MinutiaList {
    int32_t count;
    Minutia minutiae[kMaxMinutiae];
};

// The smallest and largest x and y of the first n minutiae of list (n >= 1).
struct MinutiaBounds {
    int32_t minX, maxX, minY, maxY;
};
inline MinutiaBounds BoundsOf(const MinutiaList& list, int32_t n) {
    MinutiaBounds b{list.minutiae[0].x, list.minutiae[0].x, list.minutiae[0].y, list.minutiae[0].y};
    for (int32_t i = 1; i < n; ++i) {
        const Minutia& m = list.minutiae[i];
        if (m.x < b.minX) b.minX = m.x;
        if (m.x > b.maxX) b.maxX = m.x;
        if (m.y < b.minY) b.minY = m.y;
        if (m.y > b.maxY) b.maxY = m.y;
    }
    return b;
}

// Writes list into a 370-byte record. Normalises the coordinates of list in
// place so that they fit -256..767. qualities (count bytes, low 4 bits used)
// may be null: every quality nibble is then 8. kBadMinutiaCount for a count
// outside 6..60, kSpreadTooWide when the coordinates spread over 1024 or more
// on an axis; record is then not written.
FeatureResult EncodeRecord(MinutiaList& list, const uint8_t* qualities, uint8_t* record);

// Reads a 370-byte record (or the start of a template) into list, and the
// quality nibbles into qualities (room for 60) when given. kBadMinutiaCount
// for a count outside 6..60, kBadMinutiaType for a minutia type other than 1
// and 2.
FeatureResult DecodeRecord(const uint8_t* record, MinutiaList& list, uint8_t* qualities);

}  // namespace quorvane

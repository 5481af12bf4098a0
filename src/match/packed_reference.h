// SPDX-License-Identifier: Apache-2.0
// A reference prepared once for one-to-many search, packed into a few bytes:
// its minutiae and its neighbour pairs, in the order of the prepared
// reference table (sorted by length), one direction each. Reference entry 2p
// is pair p as it was generated, entry 2p + 1 the same pair seen from its
// other end (first and second swapped, the angles swapped, the segment
// reversed), exactly as the prepared reference holds them.
//
// Layout, one part after another:
//   header      4 bytes: minutia count n, pair count p, size / 16, 0
//   x, y        int16[n] each, the decoded positions
//   direction, type, spread (attribute bits 0..5), period (bits 6..11)
//               uint8[n] each
//   pairs       6 bytes each: length, angleFirst, angleSecond, first,
//               second, segment (so that one 4-byte read gives the first
//               four)
//   padding to a multiple of 16 bytes.
// A reference that does not decode or has no neighbour pair packs as a bare
// header with p = 0; every probe scores 0 against it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/work_area.h"
#include "match/matcher_tables.h"

namespace quorvane {

inline constexpr size_t kPackedHeaderSize = 4;
inline constexpr size_t kPackedAlignment = 16;

// Bytes of a packed reference of n minutiae and p pairs.
inline constexpr size_t PackedSize(size_t n, size_t p) {
    return (kPackedHeaderSize + 8 * n + 6 * p + kPackedAlignment - 1) / kPackedAlignment * kPackedAlignment;
}
inline constexpr size_t kMaxPackedSize = PackedSize(kMaxMinutiae, kMaxPairs);
static_assert(kMaxPackedSize <= 255 * kPackedAlignment, "the size fits the header byte");

// The arrays of a packed reference.
struct PackedView {
    int32_t minutiae;  // n
    int32_t pairs;     // p; the reference table holds 2p entries
    const int16_t* x;
    const int16_t* y;
    const uint8_t* direction;
    const uint8_t* type;
    const uint8_t* spread;
    const uint8_t* period;
    const uint8_t* pair;  // 6 bytes a pair, see above
};
inline constexpr int kPairBytes = 6;
enum PackedPairByte { kPairLength, kPairAngleFirst, kPairAngleSecond, kPairFirst, kPairSecond, kPairSegment };

// The view of packed bytes written by PackReference (aligned to 2 at least).
PackedView ViewPacked(const uint8_t* packed);

// Size in bytes of the packed reference at packed, from its header.
inline size_t PackedSizeOf(const uint8_t* packed) { return size_t{packed[2]} * kPackedAlignment; }

// Decodes record (370 bytes or more) as a reference, builds its pair table in
// area's matcher tables and writes the packed form into out (room for
// kMaxPackedSize). Returns the bytes written, a multiple of 16.
size_t PackReference(WorkArea& area, const uint8_t* record, uint8_t* out);

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "match/matcher.h"
#include "match/packed_reference.h"
#include "match/pair_tables.h"

namespace quorvane {

namespace {

// Turns one reference record into the packed layout and reads that layout back as typed arrays.
// Both directions take their positions from OffsetsOf, which needs only the two counts in the
// header, so the writer and the reader cannot disagree. PackReference decodes and pairs the record
// in the matcher tables of the area, overwriting what they held, and then copies out what scoring
// needs.
struct Offsets {
    size_t x, y, direction, type, spread, period, pair, end;
};

// The 16-bit arrays come straight after the 4-byte header, which keeps them at even offsets; the
// byte arrays can start anywhere. With n = 30 and p = 51, x is at 4, y at 64, direction at 124,
// pair at 244 and end at 550, which PackedSize rounds up to 560.
Offsets OffsetsOf(size_t n, size_t p) {
    Offsets o{};
    o.x = kPackedHeaderSize;
    o.y = o.x + 2 * n;
    o.direction = o.y + 2 * n;
    o.type = o.direction + n;
    o.spread = o.type + n;
    o.period = o.spread + n;
    o.pair = o.period + n;
    o.end = o.pair + kPairBytes * p;
    return o;
}

}  // namespace

// Copies nothing: the view points into packed, which must outlive it and be aligned for int16_t.
PackedView ViewPacked(const uint8_t* packed) {
    PackedView v{};
    const size_t n = packed[0], p = packed[1];
    const Offsets o = OffsetsOf(n, p);
    v.minutiae = static_cast<int32_t>(n);
    v.pairs = static_cast<int32_t>(p);
    v.x = reinterpret_cast<const int16_t*>(packed + o.x);
    v.y = reinterpret_cast<const int16_t*>(packed + o.y);
    v.direction = packed + o.direction;
    v.type = packed + o.type;
    v.spread = packed + o.spread;
    v.period = packed + o.period;
    v.pair = packed + o.pair;
    return v;
}

size_t PackReference(WorkArea& area, const uint8_t* record, uint8_t* out) {
    MatcherTables& t = MatcherTablesOf(area);
    ResetMatcher(t);
    // Both counts stay 0 unless decoding and pairing succeed, so a failure still writes a 16-byte
    // block with p = 0.
    size_t n = 0, p = 0;
    // What PrepareReference builds, without the index: the pair table.
    if (record && Succeeded(DecodeRecord(record, t.reference, nullptr))) {
        const int32_t entries = BuildPairTable(t.scratch, t.reference, t.referencePairs, true);
        if (entries > 0) {
            n = static_cast<size_t>(ListCount(t.reference));
            p = static_cast<size_t>(entries / 2);
        }
    }
    const size_t size = PackedSize(n, p);
    // Clears the last header byte and the tail padding, so equal references pack to equal bytes.
    std::memset(out, 0, size);
    out[0] = static_cast<uint8_t>(n);
    out[1] = static_cast<uint8_t>(p);
    out[2] = static_cast<uint8_t>(size / kPackedAlignment);
    const Offsets o = OffsetsOf(n, p);
    for (size_t i = 0; i < n; ++i) {
        const Minutia& m = t.reference.minutiae[i];
        // Decoded positions lie in -256..767.
        const auto x = static_cast<int16_t>(m.x), y = static_cast<int16_t>(m.y);
        std::memcpy(out + o.x + 2 * i, &x, 2);
        std::memcpy(out + o.y + 2 * i, &y, 2);
        out[o.direction + i] = m.direction;
        out[o.type + i] = m.type;
        out[o.spread + i] = static_cast<uint8_t>(m.attributes & 63);
        // The shift binds before the mask: attributes 2629 give spread 5 and period 41.
        out[o.period + i] = static_cast<uint8_t>(m.attributes >> 6 & 63);
    }
    for (size_t q = 0; q < p; ++q) {
        // Only the even entries are stored, since entry 2q + 1 is the same pair with its ends
        // swapped.
        const PairEntry& e = t.referencePairs[2 * q];
        uint8_t* const pair = out + o.pair + kPairBytes * q;
        pair[kPairLength] = e.length;
        pair[kPairAngleFirst] = e.angleFirst;
        pair[kPairAngleSecond] = e.angleSecond;
        pair[kPairFirst] = e.first;
        pair[kPairSecond] = e.second;
        pair[kPairSegment] = e.segment;
    }
    return size;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// Small constant tables of the matcher's inner loops.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/feature_record.h"
#include "match/matcher_tables.h"

namespace quorvane {

// WrapDirection for the sums and differences of directions that the pair
// steps form (-256..383): one table read instead of a remainder.
inline constexpr int32_t kWrapLow = -256;
inline constexpr std::array<uint8_t, 640> WrapSmallTable = [] {
    std::array<uint8_t, 640> t{};
    for (int32_t v = kWrapLow; v < kWrapLow + 640; ++v) {
        const int32_t r = v % 240;
        t[static_cast<size_t>(v - kWrapLow)] = static_cast<uint8_t>(r < 0 ? r + 240 : r);
    }
    return t;
}();
inline int32_t WrapSmall(int32_t v) { return WrapSmallTable[static_cast<size_t>(v - kWrapLow)]; }

// floor(sqrt(n)) for the squared lengths of pairs, 400..14400: a table by
// n / 16 and one step up (the root grows by less than one within 16 there).
inline constexpr std::array<uint8_t, 901> SquaredLengthRootTable = [] {
    std::array<uint8_t, 901> t{};
    for (int32_t q = 0; q <= 900; ++q) {
        int32_t r = 0;
        while ((r + 1) * (r + 1) <= 16 * q) ++r;
        t[static_cast<size_t>(q)] = static_cast<uint8_t>(r);
    }
    return t;
}();
inline int32_t PairLength(int32_t squared) {
    const int32_t r = SquaredLengthRootTable[static_cast<size_t>(squared >> 4)];
    return (r + 1) * (r + 1) <= squared ? r + 1 : r;
}

namespace {

// Running sums of count (a multiple of 4) 16-bit values in place, for the
// counting sorts of the pair steps; every sum must stay below 2^16. Four
// values a word where the words are little-endian.
[[maybe_unused]] inline void RunningSums16(uint16_t* values, int32_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t carry = 0;
        for (int32_t k = 0; k < count; k += 4) {
            uint64_t w;
            std::memcpy(&w, values + k, sizeof w);
            w += w << 16;
            w += w << 32;
            w += carry * 0x0001000100010001u;
            std::memcpy(values + k, &w, sizeof w);
            carry = w >> 48;
        }
    } else {
        for (int32_t k = 1; k < count; ++k) values[k] = static_cast<uint16_t>(values[k] + values[k - 1]);
    }
}

}  // namespace

// What the pair similarity compares of a minutia, placed for the pair
// features of an entry seen from it: the type in byte 3, the orientation
// spread (attribute bits 0..5) in byte 5, the ridge-period measure
// (attribute bits 6..11) in byte 7; one byte further up, the values of the
// other minutia interleave with them.
inline uint64_t MinutiaFeatures(const Minutia& m) {
    const uint64_t a = static_cast<uint64_t>(m.attributes);
    return uint64_t{m.type} << 24 | (a & 63u) << 40 | (a >> 6 & 63u) << 56;
}

// The PairFeatures of a pair of the given length and angles whose minutiae
// have the MinutiaFeatures first and second.
inline void SetPairFeatures(PairFeatures& out, const PairEntry& e, uint64_t first, uint64_t second) {
    // type, type, spread, spread, period in bytes 3..7; the second period above.
    out.low = uint64_t{e.length} | uint64_t{e.angleFirst} << 8 | uint64_t{e.angleSecond} << 16 | first | second << 8;
    out.high = second >> 56;
}

}  // namespace quorvane

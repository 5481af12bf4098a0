// Small constant tables of the matcher's inner loops.
#pragma once

#include <array>
#include <cstdint>

#include "minutiae/record.h"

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

// What the pair similarity compares of a minutia, packed in four bytes below
// 128 each: the low 7 bits of the type, the orientation spread (attribute
// bits 0..5), the ridge-period measure (attribute bits 6..11), the type's top bit.
inline uint32_t MinutiaFeatures(const Minutia& m) {
    const uint32_t a = static_cast<uint32_t>(m.attributes);
    return (m.type & 127u) | (a & 63u) << 8 | (a >> 6 & 63u) << 16 | static_cast<uint32_t>(m.type >> 7) << 24;
}

}  // namespace quorvane

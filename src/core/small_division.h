// SPDX-License-Identifier: Apache-2.0
// Exact truncating division of small non-negative integers by a reciprocal
// multiplication, for the per-pixel divisions whose divisor varies.
#pragma once

#include <array>
#include <cstdint>

namespace quorvane {

inline constexpr uint32_t kMaxSmallDividend = 65535;
inline constexpr uint32_t kMaxSmallDivisor = 256;

// ceil(2^32 / d) for d = 1..256 (entry 0 unused).
inline constexpr std::array<uint64_t, kMaxSmallDivisor + 1> kSmallReciprocals = [] {
    std::array<uint64_t, kMaxSmallDivisor + 1> r{};
    for (uint32_t d = 1; d <= kMaxSmallDivisor; ++d) r[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return r;
}();

// x / d for 0 <= x <= 65535 and 1 <= d <= 256. With M = ceil(2^32 / d) the
// error of x * M / 2^32 against x / d stays below x * d / 2^32 < 1 / d, so
// the floor is exact.
inline uint32_t DivideSmall(uint32_t x, uint32_t d) {
    return static_cast<uint32_t>((uint64_t{x} * kSmallReciprocals[d]) >> 32);
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The four header bytes that templates and records share, as the exports check them.
#pragma once

#include <cstdint>

namespace quorvane {

// Bytes 0-1 "30" and byte 2 "0" or "1".
inline bool HeaderAccepted(const uint8_t* t) {
    return t[0] == 0x33 && t[1] == 0x30 && (t[2] == 0x30 || t[2] == 0x31);
}

// Quality 0..100 of a minutia count 0..60.
int32_t QualityOfCount(int32_t count);

// Minimum score of security levels 1..5 (index 0 and 6..7 are never requested).
inline constexpr int32_t kLevelThreshold[8] = {0, 130, 150, 170, 185, 200, 220, 240};
inline constexpr int32_t kMinLevel = 1;
inline constexpr int32_t kMaxLevel = 5;

}  // namespace quorvane

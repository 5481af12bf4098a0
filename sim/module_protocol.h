// SPDX-License-Identifier: Apache-2.0
// The virtual module's side of the protocol: packet bytes, command codes and
// the checksum, written out here on their own rather than taken from the
// library, so the two can be held against each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane::sim::protocol {

inline constexpr uint8_t kFiller = 0xAF;
inline constexpr uint32_t kPacket = 26;
inline constexpr uint16_t kCmdProbe = 1, kCmdInfo = 4, kCmdCapture = 32, kCmdDetect = 33, kCmdUpload = 34,
                          kCmdMode = 36;
inline constexpr uint16_t kStatusUnknownCommand = 1;
inline constexpr uint32_t kChunk = 512;
// Images larger than this are reported but hold no pixels.
inline constexpr uint64_t kMaxStoredImage = 16u << 20;

inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint16_t Sum(const uint8_t* p, size_t total) {
    uint32_t s = 0;
    for (size_t i = 0; i + 2 < total; ++i) s += p[i];
    return static_cast<uint16_t>(s);
}

inline void Seal(std::vector<uint8_t>& packet) {
    Put16(packet.data() + packet.size() - 2, Sum(packet.data(), packet.size()));
}

}  // namespace quorvane::sim::protocol

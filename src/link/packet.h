// SPDX-License-Identifier: Apache-2.0
// The module packets: the 26-byte command and reply, the variable-length data
// packet, their checksum, and the one shared buffer every exchange builds and
// receives them in. Multi-byte fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

inline constexpr size_t kPacketBufferSize = 65536;
inline constexpr uint32_t kCommandPacketSize = 26;   // CommandPacket and ResponsePacket
inline constexpr uint32_t kDataHeadSize = 8;         // DataPacket head: start, addresses, code, L
inline constexpr uint32_t kDataFrameSize = 10;       // a DataPacket is L + 10 bytes
inline constexpr uint32_t kMaxCommandData = 16;

// Start words.
inline constexpr uint32_t kCommandStart = 0xAA55;    // bytes 55 AA
inline constexpr uint32_t kResponseStart = 0x55AA;   // bytes AA 55
inline constexpr uint32_t kDataStart = 0x5AA5;       // bytes A5 5A

// Field offsets shared by the three layouts.
inline constexpr size_t kPacketSource = 2;
inline constexpr size_t kPacketDestination = 3;
inline constexpr size_t kPacketCode = 4;
inline constexpr size_t kPacketLength = 6;
inline constexpr size_t kPacketData = 8;             // command data; reply and data status word
inline constexpr size_t kPacketResult = 10;          // reply results; data payload
inline constexpr size_t kPacketChecksum = 24;        // of the 26-byte packets

// The shared packet buffer and the count of its valid bytes.
struct PacketBuffer {
    uint8_t bytes[kPacketBufferSize];
    uint32_t length;
};

// The library's one packet buffer (kept with all the library's state, src/api/library_state.cpp).
PacketBuffer& SharedPacketBuffer();

// Sum of bytes 0..total-3 modulo 65,536: the checksum of a packet of total bytes.
uint16_t PacketChecksum(const uint8_t* packet, uint32_t total);

// Clears the buffer and builds a CommandPacket in it (length 26). False, with
// the buffer untouched, for more than 16 data bytes.
bool BuildCommand(PacketBuffer& buffer, uint16_t code, uint8_t source, uint8_t destination, const uint8_t* data,
                  uint32_t dataLength);

// The stored checksum of a packet of total bytes matches and bytes 4-5 hold
// the code. The start word is the caller's to check.
bool VerifyPacket(const uint8_t* packet, uint32_t total, uint16_t code);

// The status word of a reply or data packet (bytes 8-9).
uint16_t PacketStatus(const uint8_t* packet);

// Per-command waits: the serial reply time-out in ms, the USB pass-through
// time-out of the reply poll in seconds, and the USB reply poll limit.
uint32_t SerialReplyTimeoutMs(uint16_t code);
uint32_t UsbReplyTimeoutSeconds(uint16_t code);
uint32_t UsbReplyPollLimit(uint16_t code);

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "link/packet.h"

#include <cstring>

#include "core/byte_order.h"
#include "link/commands.h"

namespace quorvane {

// Builds 26-byte commands and checks received packets with one byte sum that leaves out the two
// trailing checksum bytes. The waits are chosen per command code, with the probe and the long
// operation set apart from the rest.
uint16_t PacketChecksum(const uint8_t* packet, uint32_t total) {
    uint32_t sum = 0;
    // Written as i + 2 so that a total below 2 gives 0 instead of wrapping.
    for (uint32_t i = 0; i + 2 < total; ++i) sum += packet[i];
    return static_cast<uint16_t>(sum);
}

bool BuildCommand(PacketBuffer& buffer, uint16_t code, uint8_t source, uint8_t destination, const uint8_t* data,
                  uint32_t dataLength) {
    if (dataLength > kMaxCommandData) return false;
    uint8_t* p = buffer.bytes;
    // Unused data bytes must be zero, as the checksum covers them; data must not point into this
    // buffer.
    std::memset(p, 0, kPacketBufferSize);
    WriteLe16(p, kCommandStart);
    p[kPacketSource] = source;
    p[kPacketDestination] = destination;
    WriteLe16(p + kPacketCode, code);
    WriteLe16(p + kPacketLength, dataLength);
    if (dataLength) std::memcpy(p + kPacketData, data, dataLength);
    // Comes last, since it sums bytes 0 to 23.
    WriteLe16(p + kPacketChecksum, PacketChecksum(p, kCommandPacketSize));
    buffer.length = kCommandPacketSize;
    return true;
}

bool VerifyPacket(const uint8_t* packet, uint32_t total, uint16_t code) {
    // Also keeps total - 2 from wrapping.
    if (total < kDataFrameSize) return false;  // no packet is shorter than head and checksum
    return ReadLe16(packet + total - 2) == PacketChecksum(packet, total) && ReadLe16(packet + kPacketCode) == code;
}

uint16_t PacketStatus(const uint8_t* packet) { return static_cast<uint16_t>(ReadLe16(packet + kPacketData)); }

uint32_t SerialReplyTimeoutMs(uint16_t code) {
    return code == CMD_PROBE ? 100 : code == CMD_LONG_OPERATION ? 30000 : 5000;
}

uint32_t UsbReplyTimeoutSeconds(uint16_t code) { return code == CMD_PROBE ? 3 : code == CMD_LONG_OPERATION ? 30 : 5; }

uint32_t UsbReplyPollLimit(uint16_t code) { return code == CMD_LONG_OPERATION ? 65535 : 150; }

}  // namespace quorvane

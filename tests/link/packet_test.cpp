// SPDX-License-Identifier: Apache-2.0
// The packet layer: building, checksum, acceptance, per-command waits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link/packet.h"

namespace quorvane {
namespace {

// The expected packet is 26 bytes: two marker bytes, two address bytes, the code at 4, the data
// length at 6, data from 8, and the sum of bytes 0 to 23 at 24, low byte first.
TEST(Packet, BuildCommandWritesTheFixedLayout) {
    struct Case {
        uint16_t code;
        std::vector<uint8_t> data;
        uint16_t checksum;
    } cases[] = {
        {33, {}, 0x0120},          // 0x55 + 0xAA + 0x21
        {32, {0}, 0x0120},         // 0x55 + 0xAA + 0x20 + length 1
        {36, {1, 0}, 0x0126},      // 0x55 + 0xAA + 0x24 + length 2 + mode 1
        {1, {}, 0x0100},
        {4, {}, 0x0103},
    };
    PacketBuffer& buffer = SharedPacketBuffer();
    for (const Case& c : cases) {
        // Dirties a byte far behind the packet, so a build that cleared just the first 26 bytes
        // would be caught below.
        buffer.bytes[40000] = 7;
        ASSERT_TRUE(BuildCommand(buffer, c.code, 0, 0, c.data.data(), static_cast<uint32_t>(c.data.size())));
        uint8_t want[26] = {0x55, 0xAA, 0, 0, static_cast<uint8_t>(c.code), 0, static_cast<uint8_t>(c.data.size()), 0};
        if (!c.data.empty()) std::memcpy(want + 8, c.data.data(), c.data.size());
        want[24] = static_cast<uint8_t>(c.checksum);
        want[25] = static_cast<uint8_t>(c.checksum >> 8);
        EXPECT_EQ(std::memcmp(buffer.bytes, want, 26), 0) << c.code;
        EXPECT_EQ(buffer.length, 26u);
        EXPECT_EQ(buffer.bytes[40000], 0) << "the whole buffer is cleared";
    }
}

TEST(Packet, BuildCommandCarriesAddressesAndRejectsLongData) {
    PacketBuffer& buffer = SharedPacketBuffer();
    const uint8_t data[17] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // Sixteen bytes fill offsets 8 to 23 exactly, so the last one sits right before the checksum.
    ASSERT_TRUE(BuildCommand(buffer, 33, 3, 5, data, 16));
    EXPECT_EQ(buffer.bytes[2], 3);
    EXPECT_EQ(buffer.bytes[3], 5);
    EXPECT_EQ(buffer.bytes[23], 9);
    EXPECT_EQ(PacketChecksum(buffer.bytes, 26), buffer.bytes[24] | buffer.bytes[25] << 8);
    // A seventeenth byte would land on the checksum at 24. The refusal has to come before the
    // first write, which is why byte 4 still holds 33 and not 34.
    EXPECT_FALSE(BuildCommand(buffer, 34, 0, 0, data, 17));
    EXPECT_EQ(buffer.bytes[4], 33) << "a rejected build leaves the buffer alone";
}

TEST(Packet, ChecksumWrapsAndCoversAllButTheLastTwoBytes) {
    std::vector<uint8_t> packet(300, 0xFF);
    // 298 * 255 = 75990, which wraps to 10454 in 16 bits.
    EXPECT_EQ(PacketChecksum(packet.data(), 300), (298 * 255) % 65536);
    // The two 0xFF bytes stand in the checksum's own place and must not enter the sum.
    const uint8_t empty[10] = {0xA5, 0x5A, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(PacketChecksum(empty, 10), 0xA5 + 0x5A + 4);
}

TEST(Packet, VerifyChecksAndEcho) {
    uint8_t data[10] = {0xA5, 0x5A, 0, 0, 4, 0, 0, 0, 0, 0};  // L = 0: head and checksum only
    const uint16_t sum = PacketChecksum(data, 10);
    data[8] = static_cast<uint8_t>(sum);
    data[9] = static_cast<uint8_t>(sum >> 8);
    EXPECT_TRUE(VerifyPacket(data, 10, 4));
    EXPECT_FALSE(VerifyPacket(data, 10, 5)) << "another command's echo";
    // The sum is 0x0103; flipping the low bit makes the stored value 0x0102 while the summed bytes
    // stay the same.
    data[8] ^= 1;
    EXPECT_FALSE(VerifyPacket(data, 10, 4)) << "a wrong checksum";
}

// Commands 1 and 37 have waits of their own, and the other three codes share one set. The serial
// wait is in milliseconds, the USB wait in seconds.
TEST(Packet, PerCommandWaits) {
    struct Case {
        uint16_t code;
        uint32_t serialMs, usbSeconds, polls;
    } cases[] = {{1, 100, 3, 150}, {37, 30000, 30, 65535}, {33, 5000, 5, 150}, {4, 5000, 5, 150}, {34, 5000, 5, 150}};
    for (const Case& c : cases) {
        EXPECT_EQ(SerialReplyTimeoutMs(c.code), c.serialMs) << c.code;
        EXPECT_EQ(UsbReplyTimeoutSeconds(c.code), c.usbSeconds) << c.code;
        EXPECT_EQ(UsbReplyPollLimit(c.code), c.polls) << c.code;
    }
}

}  // namespace
}  // namespace quorvane

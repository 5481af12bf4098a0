// SPDX-License-Identifier: Apache-2.0
// The device exports over the USB link to the virtual module: exact packets
// and command blocks, the reply and data-head polls, the image halves, the
// notification hooks and the finger script on the virtual clock (their
// outcomes on particular sizes and lengths: device_usb_outcomes_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "link/packet.h"
#include "link/usb_link.h"
#include "module/module.h"
#include "quorvane/quorvane_ext.h"
#include "support/device_fixture.h"

namespace quorvane::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::Stage;

// Checks what the device exports send over the USB link, comparing the module's recorded command
// packets and the machine's recorded SCSI requests with literal tables. Command() builds the
// 26-byte packets expected in those tables. Tests open the link, shape the module's answers with
// fillers or a finger script, call an export, and then read the records back. Where only later
// traffic matters, the records are cleared after the open or between cases. Time is virtual, so
// poll pauses are checked exactly without real waiting.
std::array<uint8_t, 26> Command(uint16_t code, std::vector<uint8_t> data, uint16_t checksum) {
    // Layout: two start bytes, the code at 4, the data size at 6, data from 8 and the checksum in
    // the last two bytes, low byte first. There is room for 16 data bytes; more would run into the
    // checksum.
    std::array<uint8_t, 26> c{0x55, 0xAA, 0, 0, static_cast<uint8_t>(code), 0, static_cast<uint8_t>(data.size()), 0};
    std::copy(data.begin(), data.end(), c.begin() + 8);
    // The checksum is passed in and not summed here, so a mistake in the code that builds real
    // packets cannot be repeated in the expected value.
    c[24] = static_cast<uint8_t>(checksum);
    c[25] = static_cast<uint8_t>(checksum >> 8);
    return c;
}

TEST_F(DeviceTest, CommandsGoOutByteForByte) {
    OpenUsb();
    int32_t present = 0, w = 0, h = 0;
    static uint8_t image[65536];
    ASSERT_EQ(Quorvane_DetectFinger(&present), STATUS_OK);
    ASSERT_EQ(Quorvane_CaptureImage(image, &w, &h), STATUS_OK);
    ASSERT_EQ(Quorvane_GetDeviceInfo(image), STATUS_OK);
    ASSERT_TRUE(SetMode(kModeWait).Ok());
    ASSERT_TRUE(SetMode(kModeCapture).Ok());
    // The checksum is the sum of the first 24 bytes. The start bytes give 0x55 + 0xAA = 0xFF;
    // command 34 with one zero data byte adds 0x22 and the size 1, which makes 0x0122. Capture
    // accounts for two entries, 32 and then 34.
    const std::vector<std::array<uint8_t, 26>> want = {
        Command(33, {}, 0x0120),       Command(32, {0}, 0x0120),   Command(34, {0}, 0x0122),
        Command(4, {}, 0x0103),        Command(36, {1, 0}, 0x0126), Command(36, {0, 0}, 0x0125)};
    EXPECT_EQ(module.commands, want);
}

TEST_F(DeviceTest, ProbeAndCommandBlocks) {
    // The module is only attached here, so that Quorvane_OpenDevice itself has to find it and send
    // the probe.
    machine.AddModule('F', module);
    ASSERT_EQ(Quorvane_OpenDevice(), STATUS_OK);
    ASSERT_EQ(module.commands.size(), 1u);
    EXPECT_EQ(module.commands[0], Command(1, {}, 0x0100));
    // Send: EF 11 00 00 1A 00, 26 bytes out, 5 s. Probe poll: EF 12, 26 bytes in, 3 s.
    const auto send = Requests(0x11);
    const auto poll = Requests(0x12);
    ASSERT_EQ(send.size(), 1u);
    ASSERT_EQ(poll.size(), 1u);
    const uint8_t sendCdb[6] = {0xEF, 0x11, 0, 0, 0x1A, 0};
    EXPECT_EQ(std::memcmp(send[0].cdb, sendCdb, 6), 0);
    EXPECT_EQ(send[0].direction, DataDirection::ToDevice);
    EXPECT_EQ(send[0].length, 26u);
    EXPECT_EQ(send[0].timeoutSeconds, 5u);
    EXPECT_EQ(poll[0].direction, DataDirection::FromDevice);
    EXPECT_EQ(poll[0].length, 26u);
    EXPECT_EQ(poll[0].timeoutSeconds, 3u);

    machine.calls.clear();
    static uint8_t buffer[65536];
    int32_t w = 0, h = 0;
    ASSERT_EQ(Quorvane_GetDeviceInfo(buffer), STATUS_OK);
    ASSERT_EQ(Quorvane_CaptureImage(buffer, &w, &h), STATUS_OK);
    struct Block {
        uint8_t function, byte2;
        uint32_t length, timeout;
    };
    // The packet's length field counts two bytes besides the information block. The 0x15 read asks
    // for two more, the checksum, after the 0x14 read has taken the 8-byte head.
    const uint32_t infoLength = static_cast<uint32_t>(module.info.size()) + 2;
    // The order matters as well as the contents. Upload reads 152 x 200 = 30,400 bytes as two
    // halves of 15,200, told apart by byte 2 of the command block.
    const std::vector<Block> want = {
        {0x11, 0, 26, 5}, {0x12, 0, 26, 5}, {0x14, 0, 8, 5000}, {0x15, 0, infoLength + 2, 5},   // info
        {0x11, 0, 26, 5}, {0x12, 0, 26, 5},                                                       // capture
        {0x11, 0, 26, 5}, {0x12, 0, 26, 5}, {0x17, 0, 15200, 5}, {0x17, 1, 15200, 5}};            // upload
    ASSERT_EQ(machine.calls.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const ScsiRequest& r = machine.calls[i].request;
        EXPECT_EQ(r.cdb[0], 0xEF) << i;
        EXPECT_EQ(r.cdb[1], want[i].function) << i;
        EXPECT_EQ(r.cdb[2], want[i].byte2) << i;
        EXPECT_EQ(r.length, want[i].length) << i;
        EXPECT_EQ(r.timeoutSeconds, want[i].timeout) << i;
    }
}

TEST_F(DeviceTest, ReplyAndDataHeadPollLimits) {
    // Filler answers before the reply (or the data head); the 151st read fails
    // whatever it holds.
    struct Case {
        // The real answer follows the fillers, so n fillers cost n + 1 polls. With 150 the real
        // answer comes on the 151st poll and is refused; when that happens to the reply, the data
        // head is not polled at all.
        int32_t replyFillers, dataFillers;
        int32_t status;
        int replyPolls, headPolls;
    } cases[] = {
        {0, 0, STATUS_OK, 1, 1},      {2, 0, STATUS_OK, 3, 1},       {149, 0, STATUS_OK, 150, 1},
        {150, 0, STATUS_DEVICE_ERROR, 151, 0}, {0, 149, STATUS_OK, 1, 150}, {0, 150, STATUS_DEVICE_ERROR, 1, 151},
    };
    OpenUsb();
    static uint8_t info[65536];
    for (const Case& c : cases) {
        module.replyFillers = c.replyFillers;
        module.dataFillers = c.dataFillers;
        module.ClearRecords();
        machine.calls.clear();
        // The slept time runs on through the cases, so only the difference counts.
        const uint64_t slept = machine.sleptMs;
        EXPECT_EQ(Quorvane_GetDeviceInfo(info), c.status) << c.replyFillers << "/" << c.dataFillers;
        EXPECT_EQ(module.Requests(0x12), c.replyPolls) << c.replyFillers;
        EXPECT_EQ(module.Requests(0x14), c.headPolls) << c.dataFillers;
        // The pause also follows the poll that succeeds: 149 reply fillers make 150 + 1 polls and
        // 6,040 ms.
        EXPECT_EQ(machine.sleptMs - slept, 40u * static_cast<uint64_t>(c.replyPolls + c.headPolls))
            << "40 ms after every poll";
    }
}

// A drive whose reply poll answers 25 filler bytes and one other.
class AlmostFiller final : public sim::ScsiTarget {
public:
    int polls = 0;
    sim::ScsiAnswer Execute(const ScsiRequest& r) override {
        if (r.cdb[1] == 0x12) {
            ++polls;
            std::memset(r.data, NoReplyFiller, r.length);
            // One byte that differs is enough to make the buffer count as a reply.
            r.data[7] = 0;
        }
        // Each request is reported as done in full, so only the bytes of the poll can make the
        // open fail.
        return {true, 0, r.length};
    }
};

TEST_F(DeviceTest, AReplyThatIsAlmostFillerIsExaminedAndRejected) {
    AlmostFiller drive;
    machine.SetDrive('C', DriveKind::Removable, &drive);
    EXPECT_EQ(Quorvane_OpenDevice(), STATUS_DEVICE_ERROR);
    // Polling stops at the first answer that is not all filler; a malformed reply is not waited
    // out.
    EXPECT_EQ(drive.polls, 1);
}

TEST_F(DeviceTest, DetectPassesThePresenceByteOn) {
    OpenUsb();
    module.finger = sim::FingerScript().Absent(1).Present(1).Hold(2, 1);
    // The 2 shows that the byte is handed on as it is and not reduced to 0 or 1.
    for (int32_t want : {0, 1, 2, 2}) {
        int32_t present = -1;
        ASSERT_EQ(Quorvane_DetectFinger(&present), STATUS_OK);
        EXPECT_EQ(present, want);
    }
}

TEST_F(DeviceTest, ImageHalvesGoStraightIntoTheCallersBuffer) {
    module.source = sim::TestPattern;  // the images are held against the pattern
    OpenUsb();
    // One byte more than the image, as a guard against writing past its end.
    static uint8_t image[30400 + 1];
    image[30400] = 0x5C;
    int32_t w = 0, h = 0;
    ASSERT_EQ(Quorvane_CaptureImage(image, &w, &h), STATUS_OK);
    EXPECT_EQ(w, 152);
    EXPECT_EQ(h, 200);
    std::vector<uint8_t> pattern(30400);
    sim::TestPattern(pattern.data(), 152, 200);
    EXPECT_EQ(std::memcmp(image, pattern.data(), 30400), 0);
    EXPECT_EQ(image[30400], 0x5C);
    const auto halves = Requests(0x17);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].length, 15200u);
    EXPECT_EQ(halves[1].length, 15200u);
    // The second read points into the caller's own buffer, which rules out a copy through another
    // one.
    EXPECT_EQ(halves[1].data, image + 15200);
}

TEST_F(DeviceTest, NotificationHooksOnlyForASetWindow) {
    OpenUsb();
    int32_t present = 0;
    ASSERT_EQ(Quorvane_DetectFinger(&present), STATUS_OK);
    EXPECT_TRUE(machine.notifications.empty());
    SetNotifyWindow(0x77);
    ASSERT_EQ(Quorvane_DetectFinger(&present), STATUS_OK);
    // Two in all, from the second detection alone: the start message 1034 and then 1035.
    ASSERT_EQ(machine.notifications.size(), 2u);
    EXPECT_EQ(machine.notifications[0].message, 1034u);
    EXPECT_EQ(machine.notifications[1].message, 1035u);
    EXPECT_EQ(machine.notifications[1].window, 0x77);
}

TEST_F(DeviceTest, FingerScriptOnTheVirtualClock) {
    OpenUsb();
    module.finger = sim::FingerScript::PlacedAfter(3).LiftedAfter(2);
    const int64_t start = machine.Counter();
    std::vector<int32_t> seen;
    for (int i = 0; i < 7; ++i) {
        int32_t present = -1;
        ASSERT_EQ(Quorvane_DetectFinger(&present), STATUS_OK);
        seen.push_back(present);
    }
    // Three reads before the finger is placed, two while it rests, and then the script stays at
    // absent.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 0, 1, 1, 0, 0}));
    // Each exchange pauses 40 ms after its one poll; the clock only counts it.
    EXPECT_EQ((machine.Counter() - start) * 1000 / machine.CounterFrequency(), 7 * 40);
}

}  // namespace
}  // namespace quorvane::test

// SPDX-License-Identifier: Apache-2.0
// The module operations over the serial transport: the exchange, the image
// train of 512-byte data packets and the information packet.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/device_fixture.h"
#include "link/packet.h"
#include "link/serial/serial_exchange.h"
#include "module/module.h"
#include "quorvane/quorvane_ext.h"

namespace quorvane::test {
namespace {

using sim::Fault;
using sim::FaultKind;

// Drives the serial link against the fixture's virtual module: a test queues faults or sizes in
// `module`, calls an export or a link function, then compares status, outputs, virtual time,
// warnings and progress messages. The set-up opens the serial link before it sets the progress
// window on it, and Progress() then picks the percentages out of the notification list. The
// records in `machine` and `module` add up from call to call, so loops that count per case clear
// them or take a start value first.
class SerialTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        OpenSerial();
        Link().progressWindow = 0x99;  // count the image packets through the progress hook
    }
    std::vector<uintptr_t> Progress() const {
        std::vector<uintptr_t> out;
        // Only message 1036 carries progress; its wParam is the percentage done.
        for (const auto& n : machine.notifications)
            if (n.message == 1036) out.push_back(n.wParam);
        return out;
    }
};

TEST_F(SerialTest, ExchangeOutcomes) {
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        int32_t status;
        int64_t waitedMs;   // virtual time the reply wait took
    } cases[] = {
        {"accepted", {}, STATUS_OK, 0},
        {"foreign reply skipped", {Fault::Reply(33, FaultKind::ForeignReply)}, STATUS_OK, 0},
        {"status", {Fault::Reply(33, FaultKind::Status, 5)}, STATUS_DEVICE_ERROR, 0},
        {"checksum", {Fault::Reply(33, FaultKind::BadChecksum)}, STATUS_DEVICE_ERROR, 0},
        {"echo", {Fault::Reply(33, FaultKind::WrongEcho)}, STATUS_DEVICE_ERROR, 0},
        {"start", {Fault::Reply(33, FaultKind::WrongStart)}, STATUS_DEVICE_ERROR, 0},
        {"no reply", {Fault::Reply(33, FaultKind::NeverReady)}, STATUS_DEVICE_ERROR, 5000},
        {"part of a reply", {Fault::Reply(33, FaultKind::ShortTransfer, 20)}, STATUS_DEVICE_ERROR, 5000},
    };
    module.finger = sim::FingerScript::Always(1);
    for (const Case& c : cases) {
        module.faults = c.faults;
        module.ClearRecords();
        const int64_t start = machine.now;
        int32_t present = -1;
        EXPECT_EQ(Quorvane_DetectFinger(&present), c.status) << c.name;
        // A failed call must leave the output alone, so the -1 set before the call has to survive
        // it.
        EXPECT_EQ(present, c.status == STATUS_OK ? 1 : -1) << c.name;
        // The virtual clock counts microseconds: a wait of 5,000,000 ticks comes out as 5000 ms.
        EXPECT_EQ((machine.now - start) / 1000, c.waitedMs) << c.name;
        if (c.waitedMs) {
            EXPECT_EQ(Serial().lastError, kSerialTimedOut) << c.name;
        }
        // Exactly one command means that a failed exchange is not repeated. The assertion also
        // guards the index below.
        ASSERT_EQ(module.commands.size(), 1u) << c.name;
        EXPECT_EQ(module.commands[0][4], 33) << c.name;
    }
    // The warnings are not cleared between the cases, so this covers all of them, including the
    // two that time out. TrainFaults shows that a timeout on a data packet does give a notice.
    EXPECT_TRUE(machine.warnings.empty()) << "no notice for replies";
}

TEST_F(SerialTest, ProbeWaitsOneHundredMilliseconds) {
    module.faults = {Fault::Reply(1, FaultKind::NeverReady)};
    // The packet has to be built first, because SerialExchange is handed only the command code and
    // not the packet.
    BuildCommand(SharedPacketBuffer(), CMD_PROBE, 0, 0, nullptr, 0);
    const int64_t start = machine.now;
    EXPECT_FALSE(SerialExchange(CMD_PROBE, 0));
    EXPECT_EQ(machine.now - start, 100 * 1000);
}

TEST_F(SerialTest, ImageTrains) {
    module.source = sim::TestPattern;  // the images are held against the pattern
    struct Case {
        uint16_t width, height;
        // The pixel count divided by 512, rounded up: 152 x 200 = 30,400 gives 60, 16 x 32 = 512
        // gives exactly 1, and 16 x 33 = 528 needs a second packet for its last 16 bytes.
        size_t packets;
    } cases[] = {{152, 200, 60}, {16, 32, 1}, {0, 0, 0}, {1, 1, 1}, {16, 33, 2}};
    static uint8_t image[65536];
    for (const Case& c : cases) {
        module.imageWidth = c.width;
        module.imageHeight = c.height;
        machine.notifications.clear();
        std::memset(image, 0xEE, sizeof image);
        int32_t w = -1, h = -1;
        ASSERT_EQ(Quorvane_CaptureImage(image, &w, &h), STATUS_OK) << c.width;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const size_t n = size_t{c.width} * c.height;
        std::vector<uint8_t> pattern(n);
        if (n) sim::TestPattern(pattern.data(), c.width, c.height);
        // For 0 x 0 the vector is empty and its data() may be null, which memcmp must not be given
        // even for 0 bytes.
        if (n) {
            EXPECT_EQ(std::memcmp(image, pattern.data(), n), 0) << c.width;
        }
        EXPECT_EQ(image[n], 0xEE) << "nothing past the image";
        const auto progress = Progress();
        EXPECT_EQ(progress.size(), c.packets) << c.width;
        if (!progress.empty()) {
            // The last packet has to report exactly 100. Counting it as a full chunk would give
            // 512 x 60 x 100 / 30,400 = 101.
            EXPECT_EQ(progress.back(), 100u);
        }
        EXPECT_EQ(Serial().lastError, 0);
    }
    // 152 x 200: 59 full chunks, then 192 bytes; the progress of chunk i is 512 (i + 1) x 100 / 30,400.
    module.imageWidth = 152;
    module.imageHeight = 200;
    machine.notifications.clear();
    int32_t w = 0, h = 0;
    ASSERT_EQ(Quorvane_CaptureImage(image, &w, &h), STATUS_OK);
    const auto progress = Progress();
    ASSERT_EQ(progress.size(), 60u);
    // 51,200 / 30,400 is 1.68, cut to 1; chunk 58 below gives 3,020,800 / 30,400 = 99.
    EXPECT_EQ(progress[0], 1u);
    EXPECT_EQ(progress[58], 512u * 59u * 100u / 30400u);
}

TEST_F(SerialTest, TrainFaults) {
    module.source = sim::TestPattern;  // the images are held against the pattern
    struct Case {
        const char* name;
        Fault fault;
        int32_t result;     // of the upload operation
        // The packets before the faulty one stay in the image: a fault at packet 30 leaves 30 x
        // 512 = 15,360 bytes, and one at packet 59, the last, leaves 30,208 of the 30,400.
        size_t copied;      // image bytes in place when it stopped
        bool notice;
    } cases[] = {
        {"status mid-train", Fault::Data(34, FaultKind::Status, 9, 30), 9, 30 * 512, false},
        {"never sent", Fault::Data(34, FaultKind::NeverReady, 0, 5), LINK_FAILURE, 5 * 512, true},
        {"cut short", Fault::Data(34, FaultKind::ShortTransfer, 100, 7), LINK_FAILURE, 7 * 512, true},
        {"bad checksum", Fault::Data(34, FaultKind::BadChecksum, 0, 59), LINK_FAILURE, 59 * 512, false},
        {"wrong start", Fault::Data(34, FaultKind::WrongStart, 0, 0), LINK_FAILURE, 0, false},
        {"too few image bytes", Fault::Data(34, FaultKind::Length, 400, 2), LINK_FAILURE, 2 * 512, false},
        {"does not fit the buffer", Fault::Data(34, FaultKind::Length, 65527, 0), LINK_FAILURE, 0, false},
    };
    static uint8_t image[30400];
    std::vector<uint8_t> pattern(30400);
    sim::TestPattern(pattern.data(), 152, 200);
    for (const Case& c : cases) {
        module.faults = {c.fault};
        machine.warnings.clear();
        std::memset(image, 0xEE, sizeof image);
        int32_t w = -1, h = -1;
        // Calling the operation itself keeps the module's own status 9 visible; ExchangeOutcomes
        // shows an export turning status 5 into STATUS_DEVICE_ERROR.
        EXPECT_EQ(UploadImage(image, 30400, w, h).Code(), c.result) << c.name;
        EXPECT_EQ(w, -1) << c.name;
        EXPECT_EQ(std::memcmp(image, pattern.data(), c.copied), 0) << c.name;
        // The first byte after the complete packets still holds the fill, so nothing of the faulty
        // packet was copied, even when part of it had arrived.
        EXPECT_EQ(image[c.copied], 0xEE) << c.name;
        // Only the two cases that run out of bytes give a notice; a packet that arrives but is
        // malformed fails silently.
        ASSERT_EQ(machine.warnings.size(), c.notice ? 1u : 0u) << c.name;
        if (c.notice) {
            EXPECT_EQ(machine.warnings[0].text, "Please check connection with device");
            EXPECT_EQ(machine.warnings[0].caption, "Err");
        }
    }
}

TEST_F(SerialTest, InformationPacket) {
    static uint8_t info[65536];
    int32_t length = 0;
    ASSERT_EQ(Quorvane_GetDeviceInfoEx(info, 65536, &length), STATUS_OK);
    ASSERT_EQ(length, static_cast<int32_t>(module.info.size()));
    EXPECT_EQ(std::memcmp(info, module.info.data(), module.info.size()), 0);

    module.faults = {Fault::Data(4, FaultKind::NeverReady)};
    std::memset(info, 0xEE, 16);
    EXPECT_EQ(Quorvane_GetDeviceInfo(info), STATUS_DEVICE_ERROR);
    EXPECT_EQ(info[0], 0xEE);
    EXPECT_EQ(machine.warnings.size(), 1u);

    // A packet takes 10 bytes more than its length field says, so 65,527 makes 65,537, one more
    // than the 65,536-byte buffer holds.
    module.faults = {Fault::Data(4, FaultKind::Length, 65527)};
    EXPECT_EQ(Quorvane_GetDeviceInfo(info), STATUS_DEVICE_ERROR);
    EXPECT_EQ(machine.warnings.size(), 1u) << "a packet too long for the buffer is refused without a notice";
    EXPECT_GT(module.Available(), 0u) << "the rest of it was never read";

    module.faults.clear();
    module.info.clear();
    ASSERT_EQ(Quorvane_GetDeviceInfoEx(info, 65536, &length), STATUS_OK);
    EXPECT_EQ(length, 0);
    // This is still the fill set before the first failing call: neither the two failures nor the
    // empty block wrote to the buffer.
    EXPECT_EQ(info[0], 0xEE);
}

}  // namespace
}  // namespace quorvane::test

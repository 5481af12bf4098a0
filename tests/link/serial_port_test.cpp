// SPDX-License-Identifier: Apache-2.0
// CSerial against the virtual platform's serial ports.
#include <gtest/gtest.h>

#include "link/serial/serial_port.h"
#include "sim/virtual_platform.h"

namespace quorvane {
namespace {

// Each test gets a fresh simulated machine with one port, COM3, whose far end is peer. Tests drive
// CSerial and then look at line for what reached the port, or preset line and peer to provoke
// failures and delays.
class SerialPortTest : public ::testing::Test {
protected:
    sim::VirtualPlatform machine;
    sim::BufferPeer peer;
    sim::VirtualPlatform::SerialPort* line = nullptr;
    CSerial serial;

    void SetUp() override {
        line = &machine.AddSerialPort(L"COM3", peer);
        SetPlatform(&machine);
    }
    void TearDown() override {
        // The port is closed while the machine is still installed as the platform. The pointer is
        // then cleared because the machine dies with the fixture.
        serial.ClosePort();
        SetPlatform(nullptr);
    }
    // A failed ASSERT in a helper leaves just the helper, so the test body would still run on with
    // a closed port.
    void Open(bool overlapped = true) { ASSERT_EQ(serial.OpenPort(L"COM3", 0, 0, overlapped), 0); }
};

TEST_F(SerialPortTest, ClosedPortGivesInvalidHandle) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t in[4];
    uint32_t n = 99;
    EXPECT_EQ(serial.WriteData(bytes, 4, &n, nullptr, 5000), kSerialNotOpen);
    EXPECT_EQ(serial.lastError, kSerialNotOpen);
    EXPECT_TRUE(peer.fromHost.empty());
    EXPECT_EQ(serial.ReadData(in, 4, nullptr, nullptr, 5000), kSerialNotOpen);
    EXPECT_EQ(serial.WaitForEvent(nullptr, 5000), kSerialNotOpen);
    EXPECT_EQ(serial.ConfigureLine(9600, 8, 0, 0), kSerialNotOpen);
    EXPECT_EQ(serial.SetEventMask(1), kSerialNotOpen);
    // Closing a port that is not open counts as success and also resets lastError, which the calls
    // above had left at kSerialNotOpen.
    EXPECT_EQ(serial.ClosePort(), 0);
    EXPECT_EQ(serial.lastError, 0);
}

TEST_F(SerialPortTest, OpenSetsEventsMaskTimeoutsAndDefaults) {
    // A marker value set before the open: if OpenPort wrote the whole time-out structure instead
    // of changing the read fields, 77 would be lost.
    line->timeouts.writeTotalConstant = 77;
    ASSERT_EQ(serial.OpenPort(L"COM3", 4096, 1024, true), 0);
    EXPECT_NE(serial.port, kNullHandle);
    EXPECT_NE(serial.writeEvent, kNullHandle);
    EXPECT_NE(serial.readEvent, kNullHandle);
    // The mask must be both applied to the port and remembered in the object.
    EXPECT_EQ(line->eventMask, 0xC1u);
    EXPECT_EQ(serial.eventMask, 0xC1u);
    EXPECT_EQ(line->timeouts.readInterval, 30u);
    EXPECT_EQ(line->timeouts.readTotalMultiplier, 0u);
    EXPECT_EQ(line->timeouts.readTotalConstant, 0u);
    EXPECT_EQ(line->timeouts.writeTotalConstant, 77u) << "write time-outs are left as they were";
    EXPECT_EQ(line->inputQueue, 4096u);
    EXPECT_EQ(line->outputQueue, 1024u);
    EXPECT_EQ(line->defaultConfigs, 1);

    // A second open is refused and leaves the first port open.
    const OsHandle first = serial.port;
    EXPECT_EQ(serial.OpenPort(L"COM3", 0, 0, true), kSerialAlreadyOpen);
    EXPECT_EQ(serial.port, first);
    EXPECT_TRUE(line->open);

    EXPECT_EQ(serial.ClosePort(), 0);
    EXPECT_EQ(serial.port, kNullHandle);
    EXPECT_EQ(serial.readEvent, kNullHandle);
    EXPECT_FALSE(line->open);
}

TEST_F(SerialPortTest, OpenFailures) {
    // COM9 was never added to the machine, so the platform's own error code comes back unchanged.
    EXPECT_EQ(serial.OpenPort(L"COM9", 0, 0, true), 2) << "the system's error for a missing device";
    EXPECT_EQ(serial.port, kNullHandle);

    // An open that fails part-way must give everything back. If the handle stayed set, the next
    // OpenPort in this test would return kSerialAlreadyOpen instead of the expected code.
    machine.eventError = 8;
    EXPECT_EQ(serial.OpenPort(L"COM3", 0, 0, true), 8);
    EXPECT_EQ(serial.port, kNullHandle);
    EXPECT_FALSE(line->open);
    machine.eventError = 0;

    line->queueError = 87;
    // Sizes other than zero are needed here, since the queue call that fails with 87 is skipped
    // for zeros.
    EXPECT_EQ(serial.OpenPort(L"COM3", 16, 16, true), 87);
    EXPECT_EQ(serial.port, kNullHandle);
    EXPECT_FALSE(line->open);
    line->queueError = 0;

    // Queue sizes of zero are not set at all.
    EXPECT_EQ(serial.OpenPort(L"COM3", 0, 0, false), 0);
    EXPECT_EQ(line->inputQueue, 0u);
    // A port opened without overlapped mode gets no events; the last test of this file depends on
    // that.
    EXPECT_EQ(serial.readEvent, kNullHandle);
}

TEST_F(SerialPortTest, FlowControlModes) {
    Open();
    struct Case {
        int32_t mode;
        bool cts, dsr;
        uint8_t dtr, rts;
        bool xon;
    } cases[] = {{1, true, true, kDtrHandshake, kRtsHandshake, false},
                 {2, false, false, kDtrDisable, kRtsDisable, true},
                 {0, false, false, kDtrDisable, kRtsDisable, false}};
    // The order 1, 2, 0 matters: mode 2 has to clear the handshake flags mode 1 set, and mode 0
    // has to clear the XON/XOFF flags of mode 2.
    for (const Case& c : cases) {
        EXPECT_EQ(serial.ConfigureFlowControl(c.mode), 0);
        EXPECT_EQ(line->line.outCtsFlow, c.cts) << c.mode;
        EXPECT_EQ(line->line.outDsrFlow, c.dsr) << c.mode;
        EXPECT_EQ(line->line.dtrControl, c.dtr) << c.mode;
        EXPECT_EQ(line->line.rtsControl, c.rts) << c.mode;
        EXPECT_EQ(line->line.xonXoffOut, c.xon) << c.mode;
        EXPECT_EQ(line->line.xonXoffIn, c.xon) << c.mode;
    }
    // The loop ended in mode 0 with all flags off. Going back to mode 1 gives the rejected calls
    // below something they could visibly destroy.
    serial.ConfigureFlowControl(1);
    for (int32_t bad : {3, -1}) {
        // This is the Windows code E_INVALIDARG. Its top bit is set, so it is negative as a signed
        // result and is compared as unsigned.
        EXPECT_EQ(static_cast<uint32_t>(serial.ConfigureFlowControl(bad)), 0x80070057u);
        EXPECT_EQ(static_cast<uint32_t>(serial.lastError), 0x80070057u);
        EXPECT_TRUE(line->line.outCtsFlow) << "nothing changed";
    }
}

TEST_F(SerialPortTest, ReadTimeoutModesAndLine) {
    Open();
    // Five different values, so a field that is wrongly overwritten or left alone can be told from
    // its neighbours. The write fields, 8 and 9, must survive both modes.
    line->timeouts = {5, 6, 7, 8, 9};
    EXPECT_EQ(serial.ConfigureReadTimeouts(1), 0);
    EXPECT_EQ(line->timeouts.readInterval, 0u);
    EXPECT_EQ(serial.ConfigureReadTimeouts(0), 0);
    // In the Windows meaning of these fields, an interval of 30 with zero totals ends a read after
    // a 30 ms gap between bytes, with no limit on the wait for the first byte.
    EXPECT_EQ(line->timeouts.readInterval, 30u);
    EXPECT_EQ(line->timeouts.readTotalMultiplier, 0u);
    EXPECT_EQ(line->timeouts.readTotalConstant, 0u);
    EXPECT_EQ(line->timeouts.writeTotalMultiplier, 8u);
    EXPECT_EQ(line->timeouts.writeTotalConstant, 9u);
    EXPECT_EQ(static_cast<uint32_t>(serial.ConfigureReadTimeouts(2)), 0x80070057u);

    EXPECT_EQ(serial.ConfigureLine(115200, 7, 2, 2), 0);
    EXPECT_EQ(line->line.baudRate, 115200u);
    EXPECT_EQ(line->line.byteSize, 7);
    EXPECT_EQ(line->line.stopBits, 2);
    EXPECT_TRUE(line->line.parityCheck);
    // Configuring again with zeros must switch parity checking off, not just leave the earlier
    // setting standing.
    EXPECT_EQ(serial.ConfigureLine(9600, 8, 0, 0), 0);
    EXPECT_FALSE(line->line.parityCheck);
}

TEST_F(SerialPortTest, WriteThatNeverDrainsTimesOutAndCancels) {
    Open();
    // The peer takes nothing, so the write stays pending until its time-out.
    peer.drains = false;
    const uint8_t bytes[26] = {0x55, 0xAA};
    uint32_t written = 5;
    const int64_t before = machine.now;
    EXPECT_EQ(serial.WriteData(bytes, 26, &written, nullptr, 5000), kSerialTimedOut);
    EXPECT_EQ(serial.lastError, kSerialTimedOut);
    EXPECT_EQ(written, 0u);
    // The machine's clock counts microseconds, so 5000 ms is 5,000,000. The time is simulated and
    // the test does not really sleep.
    EXPECT_EQ(machine.now - before, 5000 * 1000) << "the wait ran the whole time-out (virtually)";
    // A pending overlapped write still refers to the caller's buffer, so it has to be cancelled
    // before WriteData returns.
    EXPECT_EQ(line->cancels, 1);

    peer.drains = true;
    EXPECT_EQ(serial.WriteData(bytes, 26, &written, nullptr, 5000), 0);
    EXPECT_EQ(written, 26u);
    // Exactly 26 bytes, not 52: nothing of the cancelled write arrived late.
    EXPECT_EQ(peer.fromHost.size(), 26u);
}

TEST_F(SerialPortTest, ReadsPendingOrAtOnceAndEventWaits) {
    Open();
    uint8_t in[8] = {};
    uint32_t n = 0;
    // Runs both ways a read can finish, first pending and then at once. Five bytes for a request
    // of eight is a success, not a time-out.
    for (bool atOnce : {false, true}) {
        line->completeAtOnce = atOnce;
        peer.toHost = {1, 2, 3, 4, 5};
        EXPECT_EQ(serial.ReadData(in, 8, &n, nullptr, 100), 0);
        EXPECT_EQ(n, 5u) << "the bytes at hand";
        EXPECT_EQ(in[4], 5);
    }
    // The loop has used up the peer's bytes, so the same call now runs into its time-out.
    EXPECT_EQ(serial.ReadData(in, 8, &n, nullptr, 100), kSerialTimedOut);

    // With the caller's own structure a pending read is left to the caller.
    SerialOverlapped own;
    uint32_t error = 0;
    own.event = machine.CreateSignal(error);
    // The loop left this true; the read below has to stay pending.
    line->completeAtOnce = false;
    // Returns 0 although no byte has arrived, where the call without a structure timed out. The
    // buffer and the structure must stay alive until FinishSerialIo has collected the result.
    EXPECT_EQ(serial.ReadData(in, 8, &n, &own, 100), 0);
    peer.toHost = {9};
    ASSERT_TRUE(machine.WaitSignal(own.event, 100));
    EXPECT_EQ(machine.FinishSerialIo(serial.port, own).transferred, 1u);
    EXPECT_EQ(in[0], 9);

    peer.toHost = {7};
    EXPECT_EQ(serial.WaitForEvent(nullptr, 100), 0);
    EXPECT_EQ(serial.eventResult, 0x0001u) << "character received";
}

TEST_F(SerialPortTest, PortWithoutEventsRefusesOverlappedAndTimedIo) {
    Open(false);
    const uint8_t bytes[2] = {1, 2};
    SerialOverlapped own;
    // A finite time-out needs an event to wait on, and this port has none, so the write is refused
    // even without a caller's structure.
    EXPECT_EQ(serial.WriteData(bytes, 2, nullptr, nullptr, 5000), kSerialInvalidFunction);
    EXPECT_EQ(serial.WriteData(bytes, 2, nullptr, &own, kInfiniteWait), kSerialInvalidFunction);
    EXPECT_EQ(serial.WriteData(bytes, 2, nullptr, nullptr, kInfiniteWait), 0) << "synchronous";
    // Two bytes in all, from the third call, so the refused writes sent nothing.
    EXPECT_EQ(peer.fromHost.size(), 2u);
}

}  // namespace
}  // namespace quorvane

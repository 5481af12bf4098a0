// SPDX-License-Identifier: Apache-2.0
// CSerial: one serial communications port with overlapped reads, writes and
// event waits under time-outs. The library holds one instance (Serial()); it
// is closed from load to unload unless someone opens it.
//
// The serial stack (this folder) is apart from the rest of the link because
// no export reaches it: Quorvane_OpenDevice selects the USB transport, and
// only a host program that opens the port through these internal interfaces
// (and the tests) uses the serial transport. The class, its operations, their
// slot order and their result codes are named as the module's serial
// interface defines them, so they keep those names.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quorvane {

// Codes the port records besides the system's own error codes.
inline constexpr int32_t kSerialInvalidFunction = 1;     // no events, yet overlapped I/O or a time-out asked for
inline constexpr int32_t kSerialNotOpen = 6;             // invalid handle
inline constexpr int32_t kSerialAlreadyOpen = 1247;      // already initialised
inline constexpr int32_t kSerialTimedOut = 1460;         // the wait ran out; the operation was cancelled
inline constexpr int32_t kSerialInvalidArgument = static_cast<int32_t>(0x80070057u);  // unknown mode

// Event mask set at open: character received, break, line error.
inline constexpr uint32_t kSerialOpenEventMask = 0x0001 | 0x0040 | 0x0080;
// Read-interval time-out of mode 0 (non-blocking reads), ms.
inline constexpr uint32_t kSerialReadInterval = 30;

// The overlapped structure of a serial operation.
using SerialOverlapped = AsyncIo;

class CSerial {
public:
    CSerial() = default;
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // The operations, in slot order. Each but the destructor clears the last
    // error on entry, records it on failure and returns it (0 = success).
    virtual ~CSerial();
    virtual int32_t OpenPort(const wchar_t* name, uint32_t inputQueue, uint32_t outputQueue, bool overlapped);
    virtual int32_t ClosePort();
    virtual int32_t ConfigureLine(uint32_t baudRate, uint8_t byteSize, uint8_t parity, uint8_t stopBits);
    virtual int32_t SetEventMask(uint32_t mask);
    virtual int32_t WaitForEvent(SerialOverlapped* overlapped, uint32_t timeoutMs);
    virtual int32_t ConfigureFlowControl(int32_t mode);     // 0 none, 1 hardware, 2 software
    virtual int32_t ConfigureReadTimeouts(int32_t mode);    // 0 non-blocking, 1 blocking
    virtual int32_t WriteData(const uint8_t* data, uint32_t length, uint32_t* written, SerialOverlapped* overlapped,
                              uint32_t timeoutMs);
    virtual int32_t ReadData(uint8_t* data, uint32_t length, uint32_t* read, SerialOverlapped* overlapped,
                             uint32_t timeoutMs);

    // Fields, in this order. The serial exchange reads through the port handle
    // and the read event directly.
    OsHandle writeEvent = kNullHandle;   // serves writes and event waits
    OsHandle readEvent = kNullHandle;    // serves reads
    int32_t lastError = 0;
    OsHandle port = kNullHandle;         // null when closed
    uint32_t eventResult = 0;            // event bits of the last event wait
    uint32_t eventMask = 0;              // the mask last set

private:
    enum class Op { Read, Write, Wait };
    int32_t Overlapped(Op op, uint8_t* in, const uint8_t* out, uint32_t length, uint32_t* transferred,
                       SerialOverlapped* overlapped, uint32_t timeoutMs);
    void CloseHandles();
};

// The library's one serial port (kept with all the library's state, src/api/library_state.cpp).
CSerial& Serial();

}  // namespace quorvane

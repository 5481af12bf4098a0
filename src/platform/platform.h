// SPDX-License-Identifier: Apache-2.0
// The seam between the library and the operating system. Everything the device
// road asks of an OS goes through one Platform object: drive letters and raw
// SCSI requests, the serial port with overlapped I/O, the high-resolution
// counter and sleeping, the one user notice and the notification hooks.
//
// One platform is in use per process. At load it is the OS platform (posix on
// Linux, win32 on Windows); tests and tools may install another (the virtual
// platform of sim/) before opening the device. This header is C++ only and is
// not part of the exported C interface.
#pragma once

#include <cstdint>

namespace quorvane {

// An OS object: a raw drive, a serial port or an event. Null and invalid are
// different values; the link keeps the USB drive as invalid when closed and the
// serial port as null.
using OsHandle = std::intptr_t;
inline constexpr OsHandle kNullHandle = 0;
inline constexpr OsHandle kInvalidHandle = -1;

// Infinite wait, in milliseconds.
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// What sits behind a drive letter.
enum class DriveKind : uint8_t { None, Removable, CdRom, Other };

enum class DataDirection : uint8_t { ToDevice = 0, FromDevice = 1 };

// One pass-through request with a 6-byte command block.
struct ScsiRequest {
    uint8_t cdb[6] = {};
    DataDirection direction = DataDirection::ToDevice;
    uint8_t* data = nullptr;
    uint32_t length = 0;          // bytes asked for
    uint32_t timeoutSeconds = 0;
    // Filled in by the platform.
    uint8_t scsiStatus = 0;       // the device's SCSI status byte, 0 = good
    uint32_t transferred = 0;     // bytes actually moved
};

// The line settings of a serial port that the port layer reads and writes.
struct SerialLine {
    uint32_t baudRate = 9600;
    uint8_t byteSize = 8;
    uint8_t parity = 0;           // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;         // 0 one, 1 one and a half, 2 two
    bool parityCheck = false;
    bool outCtsFlow = false;
    bool outDsrFlow = false;
    uint8_t dtrControl = 0;       // see kDtr*
    uint8_t rtsControl = 0;       // see kRts*
    bool xonXoffOut = false;
    bool xonXoffIn = false;
};
inline constexpr uint8_t kDtrDisable = 0, kDtrEnable = 1, kDtrHandshake = 2;
inline constexpr uint8_t kRtsDisable = 0, kRtsEnable = 1, kRtsHandshake = 2;

struct SerialTimeouts {
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;
};

// An overlapped serial operation: the event signalled on completion and room
// for the OS's own record of the pending operation. It must stay in place
// until the operation has completed or been cancelled.
struct AsyncIo {
    OsHandle event = kNullHandle;
    alignas(8) unsigned char os[48] = {};
};

enum class IoState : uint8_t { Done, Pending, Failed };
struct IoOutcome {
    IoState state = IoState::Failed;
    uint32_t transferred = 0;     // Done: bytes moved
    uint32_t error = 0;           // Failed: the system error code
};

class Platform {
public:
    virtual ~Platform() = default;

    // Drives, by letter 'A'..'Z'.
    virtual DriveKind GetDriveKind(char letter) = 0;
    // Opens the raw device of a drive for reading and writing, sharing both.
    // kInvalidHandle when it cannot be opened.
    virtual OsHandle OpenRawDrive(char letter) = 0;
    virtual void CloseDrive(OsHandle drive) = 0;
    // Sends one request. False when the system call itself failed; the SCSI
    // status and the transfer count are in the request either way.
    virtual bool PassThrough(OsHandle drive, ScsiRequest& request) = 0;

    // Serial port. Every uint32_t result is 0 or a system error code.
    // The port is opened for overlapped I/O. kNullHandle on failure.
    virtual OsHandle OpenSerialPort(const wchar_t* name, uint32_t& error) = 0;
    virtual void CloseSerialPort(OsHandle port) = 0;
    virtual uint32_t SetSerialQueues(OsHandle port, uint32_t inputSize, uint32_t outputSize) = 0;
    // Aborts pending reads and writes and clears both queues.
    virtual uint32_t PurgeSerial(OsHandle port) = 0;
    virtual uint32_t GetSerialLine(OsHandle port, SerialLine& line) = 0;
    virtual uint32_t SetSerialLine(OsHandle port, const SerialLine& line) = 0;
    virtual uint32_t GetSerialTimeouts(OsHandle port, SerialTimeouts& timeouts) = 0;
    virtual uint32_t SetSerialTimeouts(OsHandle port, const SerialTimeouts& timeouts) = 0;
    virtual uint32_t SetSerialEventMask(OsHandle port, uint32_t mask) = 0;
    // Applies the system's default configuration of the named port; failures
    // are of no consequence to the caller.
    virtual void ApplyDefaultSerialConfig(const wchar_t* name, OsHandle port) = 0;
    // Starts a read, a write or an event wait. With io null the operation runs
    // synchronously. Pending means io->event is signalled on completion.
    virtual IoOutcome StartSerialRead(OsHandle port, uint8_t* data, uint32_t length, AsyncIo* io) = 0;
    virtual IoOutcome StartSerialWrite(OsHandle port, const uint8_t* data, uint32_t length, AsyncIo* io) = 0;
    virtual IoOutcome StartSerialWait(OsHandle port, uint32_t* events, AsyncIo* io) = 0;
    // The outcome of a completed overlapped operation (its event is signalled).
    virtual IoOutcome FinishSerialIo(OsHandle port, AsyncIo& io) = 0;
    // Cancels every pending operation of the port; with io given, returns only
    // once that operation is over, so io may then go out of scope.
    virtual void CancelSerialIo(OsHandle port, AsyncIo* io) = 0;

    // Events: manual reset, created non-signalled. kNullHandle on failure.
    virtual OsHandle CreateSignal(uint32_t& error) = 0;
    virtual void CloseSignal(OsHandle event) = 0;
    virtual void RaiseSignal(OsHandle event) = 0;
    // True when signalled within the time-out, false when it ran out.
    virtual bool WaitSignal(OsHandle event, uint32_t timeoutMs) = 0;

    // Time.
    virtual int64_t Counter() = 0;
    virtual int64_t CounterFrequency() = 0;
    virtual void SleepMs(uint32_t milliseconds) = 0;

    // User interface: the modal warning notice, and a notification message to a
    // window (the library's hooks; it is called only for a window that is set).
    virtual void ShowWarning(const char* text, const char* caption) = 0;
    virtual void SendNotification(OsHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// The platform in use. The choice is kept with all the library's state
// (src/api/library_state.cpp).
Platform& CurrentPlatform();
// Installs a platform for the whole process; null goes back to the OS platform.
// The caller keeps the object alive while it is installed.
void SetPlatform(Platform* platform);
// The platform of the OS the library was built for (posix or win32).
Platform& OsPlatform();

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The posix platform (Linux: /sys/block, SG_IO, termios, CLOCK_MONOTONIC,
// notices on stderr): the class and the state its parts share. Its drives are
// in posix_drives_posix.cpp, the serial ports' settings in
// posix_serial_line_posix.cpp, their overlapped operations and the events in
// posix_serial_io_posix.cpp, the clock and notices in platform_posix.cpp.
//
// Drive letters: the removable block devices and CD-ROMs, sorted by name, are
// drives C, D, ... (see ScanBlockDrives). There are no windows, so the
// notification hooks go nowhere.
#pragma once

#include <cerrno>
#include <cstdint>

#include "platform/platform.h"

namespace quorvane::posix {

inline constexpr const char* kSysBlock = "/sys/block";

inline OsHandle HandleOfFd(int fd) { return OsHandle{fd} + 1; }
inline int FdOf(OsHandle handle) { return static_cast<int>(handle - 1); }
inline uint32_t Errno() { return static_cast<uint32_t>(errno); }

inline IoOutcome Done(uint32_t n) { return {IoState::Done, n, 0}; }
inline IoOutcome Failed(uint32_t error) { return {IoState::Failed, 0, error}; }

// What an overlapped operation leaves in AsyncIo::os when it completes.
struct Completion {
    uint32_t transferred;
    uint32_t error;
};
static_assert(sizeof(Completion) <= sizeof(AsyncIo{}.os));

enum class Op : uint8_t { None, Read, Write, Wait };

// A manual-reset event, and the serial operation that will signal it.
struct Signal {
    bool used = false;
    bool signalled = false;
    Op op = Op::None;
    int fd = -1;
    uint8_t* in = nullptr;
    const uint8_t* out = nullptr;
    uint32_t length = 0;
    uint32_t done = 0;
    uint32_t* events = nullptr;
    uint32_t mask = 0;
    AsyncIo* io = nullptr;
};

// The settings termios has no place for.
struct PortState {
    int fd = -1;
    SerialTimeouts timeouts;
    uint32_t eventMask = 0;
};

inline constexpr int kSignals = 16;
inline constexpr int kPorts = 8;
inline constexpr OsHandle kSignalBase = 0x40000000;
inline constexpr uint32_t kEventCharReceived = 0x0001;

class PosixPlatform final : public Platform {
public:
    DriveKind GetDriveKind(char letter) override;
    OsHandle OpenRawDrive(char letter) override;
    void CloseDrive(OsHandle drive) override;
    bool PassThrough(OsHandle drive, ScsiRequest& request) override;
    OsHandle OpenSerialPort(const wchar_t* name, uint32_t& error) override;
    void CloseSerialPort(OsHandle port) override;
    uint32_t SetSerialQueues(OsHandle, uint32_t, uint32_t) override;
    uint32_t PurgeSerial(OsHandle port) override;
    uint32_t GetSerialLine(OsHandle port, SerialLine& line) override;
    uint32_t SetSerialLine(OsHandle port, const SerialLine& line) override;
    uint32_t GetSerialTimeouts(OsHandle port, SerialTimeouts& timeouts) override;
    uint32_t SetSerialTimeouts(OsHandle port, const SerialTimeouts& timeouts) override;
    uint32_t SetSerialEventMask(OsHandle port, uint32_t mask) override;
    void ApplyDefaultSerialConfig(const wchar_t*, OsHandle port) override;
    IoOutcome StartSerialRead(OsHandle port, uint8_t* data, uint32_t length, AsyncIo* io) override;
    IoOutcome StartSerialWrite(OsHandle port, const uint8_t* data, uint32_t length, AsyncIo* io) override;
    IoOutcome StartSerialWait(OsHandle port, uint32_t* events, AsyncIo* io) override;
    IoOutcome FinishSerialIo(OsHandle, AsyncIo& io) override;
    void CancelSerialIo(OsHandle port, AsyncIo*) override;
    OsHandle CreateSignal(uint32_t& error) override;
    void CloseSignal(OsHandle event) override;
    void RaiseSignal(OsHandle event) override;
    bool WaitSignal(OsHandle event, uint32_t timeoutMs) override;
    int64_t Counter() override;
    int64_t CounterFrequency() override;
    void SleepMs(uint32_t milliseconds) override;
    void ShowWarning(const char* text, const char* caption) override;
    void SendNotification(OsHandle, uint32_t, uintptr_t, intptr_t) override;

private:
    int64_t NowMs();
    // One non-blocking attempt: Done when the operation is complete, Pending
    // when it must wait for the line.
    static IoOutcome Step(Signal& s);
    IoOutcome Start(Signal op, AsyncIo* io);
    bool Complete(Signal& s, uint32_t transferred, uint32_t error);
    Signal* SignalOf(OsHandle event);
    PortState* PortOf(OsHandle port);
    PortState* FreePort();

    Signal signals_[kSignals];
    PortState ports_[kPorts];
};

}  // namespace quorvane::posix

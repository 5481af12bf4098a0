// SPDX-License-Identifier: Apache-2.0
// The virtual platform: a machine in software for the device road. It shows
// drive letters with what sits behind them (the virtual module, an ordinary
// flash drive, a CD-ROM that never answers, fixed disks), serial ports wired
// to software peers, and a virtual clock: sleeping advances time without
// waiting, so 40 ms pauses, poll limits and finger-wait time-outs cost
// nothing. It records the system calls the library makes.
//
//   sim::VirtualModule module;
//   sim::VirtualPlatform machine;
//   machine.AddFlashDrive('E');
//   machine.AddModule('F', module);
//   quorvane::SetPlatform(&machine);   // before Quorvane_OpenDevice
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/device_peers.h"

namespace quorvane::sim {

class VirtualPlatform final : public Platform {
public:
    VirtualPlatform();
    ~VirtualPlatform() override;

    // Drives. A letter not set is DriveKind::None.
    void SetDrive(char letter, DriveKind kind, ScsiTarget* target, bool opens = true);
    void AddModule(char letter, ScsiTarget& module, DriveKind kind = DriveKind::Removable);  // the virtual module
    void AddFlashDrive(char letter);    // removable; every vendor command ends in check condition
    void AddSilentCdRom(char letter);   // CD-ROM; every read is filler, forever
    void AddFixedDisk(char letter);     // a fixed disk, never probed
    void AddUnopenableDrive(char letter, DriveKind kind = DriveKind::Removable);

    // Serial ports.
    struct SerialPort {
        std::wstring name;
        SerialPeer* peer = nullptr;
        bool open = false;
        OsHandle handle = kNullHandle;
        SerialLine line;
        SerialTimeouts timeouts;
        uint32_t eventMask = 0;
        uint32_t inputQueue = 0, outputQueue = 0;
        bool completeAtOnce = false;  // reads with bytes at hand complete without pending
        uint32_t openError = 0;       // non-zero: opening fails with this system error
        uint32_t queueError = 0;      // non-zero: setting the queue sizes fails
        int defaultConfigs = 0;
        int purges = 0;
        int cancels = 0;
    };
    SerialPort& AddSerialPort(const std::wstring& name, SerialPeer& peer);
    SerialPort* FindSerialPort(const std::wstring& name);
    uint32_t eventError = 0;          // non-zero: creating events fails with this error

    // What the library did.
    enum class CallKind { DriveKind, OpenDrive, CloseDrive, PassThrough, OpenSerial, CloseSerial };
    struct Call {
        CallKind kind;
        char letter = 0;
        OsHandle handle = kNullHandle;
        ScsiRequest request;          // PassThrough: the request as it came back
    };
    std::vector<Call> calls;
    struct Notice {
        std::string text, caption;
    };
    std::vector<Notice> warnings;
    struct Notification {
        OsHandle window;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Notification> notifications;

    int OpenDrives() const;           // raw drive handles open now
    int badCloses = 0;                // closes of handles not open
    int Count(CallKind kind) const;
    std::vector<char> LettersOpened() const;

    // Virtual clock, in microseconds.
    int64_t now = 0;
    int64_t requestCost = 0;          // microseconds each pass-through request takes
    uint64_t sleptMs = 0;
    int sleeps = 0;

    // Platform.
    DriveKind GetDriveKind(char letter) override;
    OsHandle OpenRawDrive(char letter) override;
    void CloseDrive(OsHandle drive) override;
    bool PassThrough(OsHandle drive, ScsiRequest& request) override;
    OsHandle OpenSerialPort(const wchar_t* name, uint32_t& error) override;
    void CloseSerialPort(OsHandle port) override;
    uint32_t SetSerialQueues(OsHandle port, uint32_t inputSize, uint32_t outputSize) override;
    uint32_t PurgeSerial(OsHandle port) override;
    uint32_t GetSerialLine(OsHandle port, SerialLine& line) override;
    uint32_t SetSerialLine(OsHandle port, const SerialLine& line) override;
    uint32_t GetSerialTimeouts(OsHandle port, SerialTimeouts& timeouts) override;
    uint32_t SetSerialTimeouts(OsHandle port, const SerialTimeouts& timeouts) override;
    uint32_t SetSerialEventMask(OsHandle port, uint32_t mask) override;
    void ApplyDefaultSerialConfig(const wchar_t* name, OsHandle port) override;
    IoOutcome StartSerialRead(OsHandle port, uint8_t* data, uint32_t length, AsyncIo* io) override;
    IoOutcome StartSerialWrite(OsHandle port, const uint8_t* data, uint32_t length, AsyncIo* io) override;
    IoOutcome StartSerialWait(OsHandle port, uint32_t* events, AsyncIo* io) override;
    IoOutcome FinishSerialIo(OsHandle port, AsyncIo& io) override;
    void CancelSerialIo(OsHandle port, AsyncIo* io) override;
    OsHandle CreateSignal(uint32_t& error) override;
    void CloseSignal(OsHandle event) override;
    void RaiseSignal(OsHandle event) override;
    bool WaitSignal(OsHandle event, uint32_t timeoutMs) override;
    int64_t Counter() override { return now; }
    int64_t CounterFrequency() override { return 1000000; }
    void SleepMs(uint32_t milliseconds) override;
    void ShowWarning(const char* text, const char* caption) override;
    void SendNotification(OsHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    struct Drive {
        DriveKind kind = DriveKind::None;
        ScsiTarget* target = nullptr;
        bool opens = true;
    };
    struct Event;

    SerialPort* PortOf(OsHandle port);
    Event* EventOf(OsHandle event);
    bool TryComplete(Event& event);
    IoOutcome Start(OsHandle port, int op, uint8_t* in, const uint8_t* out, uint32_t length, uint32_t* events,
                    AsyncIo* io);

    std::array<Drive, 26> drives_{};
    std::vector<std::pair<OsHandle, char>> openDrives_;
    OsHandle nextHandle_ = 0x1000;
    std::vector<std::unique_ptr<ScsiTarget>> owned_;
    std::deque<SerialPort> ports_;
    std::vector<std::unique_ptr<Event>> events_;
};

}  // namespace quorvane::sim

// SPDX-License-Identifier: Apache-2.0
// The win32 platform: the Windows drive, device, comm, timing and user
// interface calls behind the seam. Built only for Windows targets.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/request_block.h"

namespace quorvane {

namespace {

// Carries out the Platform calls with Windows drive, comm, event, timer and message functions.
// Handles cross the seam as integers of the same value. A serial operation goes through Prepare
// and Started: it ends at once or stays pending until its event is signalled, then FinishSerialIo
// fetches the result, or CancelSerialIo ends it early. The build must be 32-bit because
// PassThrough hands over the data address as a 32-bit number.
static_assert(sizeof(void*) == 4, "the pass-through request block is the 32-bit layout");

HANDLE H(OsHandle handle) { return reinterpret_cast<HANDLE>(handle); }
OsHandle Os(HANDLE handle) { return reinterpret_cast<OsHandle>(handle); }

IoOutcome Done(DWORD n) { return {IoState::Done, static_cast<uint32_t>(n), 0}; }
IoOutcome Failed(DWORD error) { return {IoState::Failed, 0, static_cast<uint32_t>(error)}; }

// What AsyncIo::os holds on Windows: the OVERLAPPED the system fills.
struct Win32Io {
    OVERLAPPED overlapped;
};
static_assert(sizeof(DWORD) == sizeof(uint32_t), "event bits are written in place");
static_assert(sizeof(Win32Io) <= sizeof(AsyncIo{}.os), "AsyncIo too small for OVERLAPPED");

// Puts a fresh, zeroed OVERLAPPED in the caller's storage, so an AsyncIo may be reused only after
// its earlier operation is over. Null io gives null.
Win32Io* Prepare(AsyncIo* io) {
    if (!io) return nullptr;
    Win32Io* w = new (io->os) Win32Io{};
    w->overlapped.hEvent = H(io->event);
    return w;
}

// Must run straight after the system call, because another call could replace the thread's last
// error. ERROR_IO_PENDING means the operation is under way, not that it failed.
IoOutcome Started(BOOL ok, DWORD n) {
    if (ok) return Done(n);
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) return {IoState::Pending, 0, 0};
    return Failed(error);
}

// Copies an ASCII/UTF-8 text into a wide buffer.
void Widen(const char* text, wchar_t (&out)[256]) {
    // Length -1 converts the terminator too. Text that needs more than 256 wide characters makes
    // the call fail and gives an empty string, not a shortened one.
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out, 256) == 0) out[0] = L'\0';
}

class Win32Platform final : public Platform {
public:
    DriveKind GetDriveKind(char letter) override {
        const wchar_t root[3] = {static_cast<wchar_t>(letter), L':', L'\0'};
        switch (GetDriveTypeW(root)) {
            case DRIVE_REMOVABLE: return DriveKind::Removable;
            case DRIVE_CDROM: return DriveKind::CdRom;
            case DRIVE_UNKNOWN:
            case DRIVE_NO_ROOT_DIR: return DriveKind::None;
            default: return DriveKind::Other;
        }
    }

    OsHandle OpenRawDrive(char letter) override {
        char path[25];
        std::snprintf(path, sizeof path, "\\\\.\\%c:", letter);
        const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        return h == INVALID_HANDLE_VALUE ? kInvalidHandle : Os(h);
    }

    void CloseDrive(OsHandle drive) override { CloseHandle(H(drive)); }

    bool PassThrough(OsHandle drive, ScsiRequest& request) override {
        uint8_t block[kRequestBlockSize];
        // The block carries only the address of the data, and the driver moves bytes directly to
        // or from that buffer, so request.data must stay valid during the call.
        BuildRequestBlock(block, request, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request.data)));
        DWORD returned = 0;
        SetLastError(0);
        const BOOL ok = DeviceIoControl(H(drive), kIoctlScsiPassThroughDirect, block, sizeof block, block, sizeof block,
                                        &returned, nullptr);
        // Copied back even after a failed call. A true return covers only the system call: the
        // device may still have refused the command, which scsiStatus shows.
        ReadRequestBlockResult(block, request);
        return ok != FALSE;
    }

    OsHandle OpenSerialPort(const wchar_t* name, uint32_t& error) override {
        // Comm ports must be opened with share mode 0, so a second open of the same port fails.
        // The overlapped flag lets a Start method return while its transfer is pending.
        const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        // CreateFileW reports failure as -1, but the serial side uses null for no port, so the
        // value is translated here.
        if (h == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return kNullHandle;
        }
        error = 0;
        return Os(h);
    }

    void CloseSerialPort(OsHandle port) override { CloseHandle(H(port)); }

    uint32_t SetSerialQueues(OsHandle port, uint32_t inputSize, uint32_t outputSize) override {
        return SetupComm(H(port), inputSize, outputSize) ? 0 : GetLastError();
    }

    uint32_t PurgeSerial(OsHandle port) override {
        return PurgeComm(H(port), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) ? 0 : GetLastError();
    }

    uint32_t GetSerialLine(OsHandle port, SerialLine& line) override {
        DCB dcb;
        std::memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(H(port), &dcb)) return GetLastError();
        line.baudRate = dcb.BaudRate;
        line.byteSize = dcb.ByteSize;
        // SerialLine numbers parity, stop bits and the DTR and RTS modes as the DCB does, so they
        // are copied without translation.
        line.parity = dcb.Parity;
        line.stopBits = dcb.StopBits;
        line.parityCheck = dcb.fParity != 0;
        line.outCtsFlow = dcb.fOutxCtsFlow != 0;
        line.outDsrFlow = dcb.fOutxDsrFlow != 0;
        line.dtrControl = static_cast<uint8_t>(dcb.fDtrControl);
        line.rtsControl = static_cast<uint8_t>(dcb.fRtsControl);
        line.xonXoffOut = dcb.fOutX != 0;
        line.xonXoffIn = dcb.fInX != 0;
        return 0;
    }

    uint32_t SetSerialLine(OsHandle port, const SerialLine& line) override {
        DCB dcb;
        std::memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        // Starting from the current state keeps the settings SerialLine does not carry, such as
        // the XON and XOFF characters; a zeroed DCB would wipe them.
        if (!GetCommState(H(port), &dcb)) return GetLastError();
        dcb.BaudRate = line.baudRate;
        dcb.ByteSize = line.byteSize;
        dcb.Parity = line.parity;
        dcb.StopBits = line.stopBits;
        dcb.fParity = line.parityCheck ? 1 : 0;
        dcb.fOutxCtsFlow = line.outCtsFlow ? 1 : 0;
        dcb.fOutxDsrFlow = line.outDsrFlow ? 1 : 0;
        // The DCB field is two bits wide, so only the low two bits are kept: 2 (handshake) stays
        // 2, while 5 would become 1.
        dcb.fDtrControl = line.dtrControl & 3u;
        dcb.fRtsControl = line.rtsControl & 3u;
        dcb.fOutX = line.xonXoffOut ? 1 : 0;
        dcb.fInX = line.xonXoffIn ? 1 : 0;
        return SetCommState(H(port), &dcb) ? 0 : GetLastError();
    }

    uint32_t GetSerialTimeouts(OsHandle port, SerialTimeouts& timeouts) override {
        COMMTIMEOUTS t;
        if (!GetCommTimeouts(H(port), &t)) return GetLastError();
        timeouts.readInterval = t.ReadIntervalTimeout;
        timeouts.readTotalMultiplier = t.ReadTotalTimeoutMultiplier;
        timeouts.readTotalConstant = t.ReadTotalTimeoutConstant;
        timeouts.writeTotalMultiplier = t.WriteTotalTimeoutMultiplier;
        timeouts.writeTotalConstant = t.WriteTotalTimeoutConstant;
        return 0;
    }

    uint32_t SetSerialTimeouts(OsHandle port, const SerialTimeouts& timeouts) override {
        COMMTIMEOUTS t;
        // All five fields are set, as the structure starts uninitialised. Total read time is
        // multiplier times length plus constant: 2, 10 bytes and 100 allow 120 ms.
        t.ReadIntervalTimeout = timeouts.readInterval;
        t.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
        t.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
        t.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
        t.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
        return SetCommTimeouts(H(port), &t) ? 0 : GetLastError();
    }

    uint32_t SetSerialEventMask(OsHandle port, uint32_t mask) override {
        return SetCommMask(H(port), mask) ? 0 : GetLastError();
    }

    void ApplyDefaultSerialConfig(const wchar_t* name, OsHandle port) override {
        // The configuration record is 52 bytes, and its size field says so.
        COMMCONFIG config;
        std::memset(&config, 0, sizeof config);
        config.dwSize = 52;
        DWORD size = 52;
        // size goes in as the room offered and comes back as the record's size. If the defaults
        // cannot be read, the port keeps its present settings.
        if (GetDefaultCommConfigW(name, &config, &size)) SetCommConfig(H(port), &config, size);
    }

    // A pending read fills data after this method has returned, so the buffer, like io, must stay
    // valid until the operation has ended.
    IoOutcome StartSerialRead(OsHandle port, uint8_t* data, uint32_t length, AsyncIo* io) override {
        Win32Io* w = Prepare(io);
        DWORD n = 0;
        return Started(ReadFile(H(port), data, length, &n, w ? &w->overlapped : nullptr), n);
    }

    IoOutcome StartSerialWrite(OsHandle port, const uint8_t* data, uint32_t length, AsyncIo* io) override {
        Win32Io* w = Prepare(io);
        DWORD n = 0;
        return Started(WriteFile(H(port), data, length, &n, w ? &w->overlapped : nullptr), n);
    }

    IoOutcome StartSerialWait(OsHandle port, uint32_t* events, AsyncIo* io) override {
        // The system writes the event bits in place when the wait completes.
        Win32Io* w = Prepare(io);
        DWORD local = 0;
        DWORD* bits = events ? reinterpret_cast<DWORD*>(events) : &local;
        return Started(WaitCommEvent(H(port), bits, w ? &w->overlapped : nullptr), 0);
    }

    IoOutcome FinishSerialIo(OsHandle port, AsyncIo& io) override {
        // The Win32Io exists only once Prepare has built it in these bytes, so io must come from a
        // Start call.
        Win32Io* w = std::launder(reinterpret_cast<Win32Io*>(io.os));
        DWORD n = 0;
        // FALSE means no waiting: an operation still in progress comes back as Failed with
        // ERROR_IO_INCOMPLETE.
        if (!GetOverlappedResult(H(port), &w->overlapped, &n, FALSE)) return Failed(GetLastError());
        return Done(n);
    }

    void CancelSerialIo(OsHandle port, AsyncIo* io) override {
        CancelIo(H(port));
        // The cancelled operation still completes into its OVERLAPPED: wait for
        // that before the caller lets the structure go.
        if (io) {
            DWORD n = 0;
            // TRUE blocks until the operation is over, whether cancelled or already complete. Its
            // result is dropped because only the end matters here.
            GetOverlappedResult(H(port), &std::launder(reinterpret_cast<Win32Io*>(io->os))->overlapped, &n, TRUE);
        }
    }

    OsHandle CreateSignal(uint32_t& error) override {
        // Manual reset keeps the event set after a wait. With auto reset, WaitSignal could use up
        // the signal and leave a later waiting GetOverlappedResult stuck.
        const HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        error = e ? 0 : GetLastError();
        return e ? Os(e) : kNullHandle;
    }

    void CloseSignal(OsHandle event) override { CloseHandle(H(event)); }

    void RaiseSignal(OsHandle event) override { SetEvent(H(event)); }

    bool WaitSignal(OsHandle event, uint32_t timeoutMs) override {
        // kInfiniteWait has the value of INFINITE, so it needs no special case. A wait that fails
        // outright also returns false, just like a time-out.
        return WaitForSingleObject(H(event), timeoutMs) == WAIT_OBJECT_0;
    }

    int64_t Counter() override {
        LARGE_INTEGER value;
        // Only differences are meaningful, divided by CounterFrequency: at 10,000,000 ticks per
        // second, 25,000 ticks are 2.5 ms.
        QueryPerformanceCounter(&value);
        return value.QuadPart;
    }

    int64_t CounterFrequency() override {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }

    void SleepMs(uint32_t milliseconds) override { Sleep(milliseconds); }

    void ShowWarning(const char* text, const char* caption) override {
        wchar_t wideText[256];
        wchar_t wideCaption[256];
        Widen(text, wideText);
        Widen(caption, wideCaption);
        // Blocks the calling thread until the user closes the box, which has no owner window.
        MessageBoxW(nullptr, wideText, wideCaption, MB_OK | MB_ICONWARNING);
    }

    void SendNotification(OsHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        // Returns only after the window has handled the message, so a slow handler holds up the
        // image upload that reports progress through it.
        SendMessageW(reinterpret_cast<HWND>(window), message, wParam, lParam);
    }
};

}  // namespace

Platform& OsPlatform() {
    // Built in static storage on first use and never destroyed, so objects
    // destroyed at unload (the serial port) can still reach it.
    alignas(Win32Platform) static unsigned char storage[sizeof(Win32Platform)];
    static Win32Platform* platform = new (storage) Win32Platform();
    return *platform;
}

}  // namespace quorvane

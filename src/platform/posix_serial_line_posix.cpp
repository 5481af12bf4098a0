// SPDX-License-Identifier: Apache-2.0
// The posix platform's serial ports: opening a tty exclusively, its line
// settings through termios, and the time-outs and event mask that termios
// has no place for.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>

#include "platform/posix_platform.h"

namespace quorvane::posix {

namespace {

// Opens ttys and handles their settings. OpenSerialPort ties a free PortState to the new
// descriptor, and PortOf finds it again from the handle to reach the time-outs and the event mask.
// Line settings live in termios alone, with the baud table translating rates in both directions.
// Closing drops pending operations and the PortState before the descriptor, whose number the
// system may then reuse.
struct BaudRate {
    uint32_t rate;
    speed_t speed;
};
constexpr BaudRate kBaudRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
                                   {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
                                   {230400, B230400}, {460800, B460800}, {921600, B921600}};

}  // namespace

OsHandle PosixPlatform::OpenSerialPort(const wchar_t* name, uint32_t& error) {
    char path[256];
    size_t at = 0;
    // A name without a slash is looked up under /dev, so ttyS0 opens /dev/ttyS0; one with a slash
    // is used as given.
    const bool bare = std::wcschr(name, L'/') == nullptr;
    if (bare) at = static_cast<size_t>(std::snprintf(path, sizeof path, "/dev/"));
    for (const wchar_t* c = name; *c; ++c) {
        // Only ASCII survives the cast to char. The at + 1 test keeps a place for the terminator,
        // so a path has at most 255 characters.
        if (*c < 1 || *c > 127 || at + 1 >= sizeof path) {
            error = EINVAL;
            return kNullHandle;
        }
        path[at++] = static_cast<char>(*c);
    }
    path[at] = '\0';
    // Looked up before the open, so a full table fails with no descriptor to close. The entry
    // stays free until fd is set, so a failed open needs no undoing.
    PortState* state = FreePort();
    if (!state) {
        error = EMFILE;
        return kNullHandle;
    }
    // O_NOCTTY keeps the tty from becoming the controlling terminal. O_NONBLOCK avoids waiting for
    // carrier here and lets Step return Pending instead of blocking.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Errno();
        return kNullHandle;
    }
    ioctl(fd, TIOCEXCL);  // no sharing
    *state = PortState{};
    state->fd = fd;
    error = 0;
    return HandleOfFd(fd);
}

void PosixPlatform::CloseSerialPort(OsHandle port) {
    CancelSerialIo(port, nullptr);
    if (PortState* state = PortOf(port)) *state = PortState{};
    close(FdOf(port));
}

uint32_t PosixPlatform::SetSerialQueues(OsHandle, uint32_t, uint32_t) { return 0; }  // fixed tty queues

uint32_t PosixPlatform::PurgeSerial(OsHandle port) {
    CancelSerialIo(port, nullptr);
    // Discards both input not yet read and output not yet sent.
    return tcflush(FdOf(port), TCIOFLUSH) == 0 ? 0 : Errno();
}

uint32_t PosixPlatform::GetSerialLine(OsHandle port, SerialLine& line) {
    termios t;
    if (tcgetattr(FdOf(port), &t) != 0) return Errno();
    line = SerialLine{};
    const speed_t speed = cfgetospeed(&t);
    // A speed outside the table leaves baudRate at the default of SerialLine.
    for (const BaudRate& b : kBaudRates)
        if (b.speed == speed) line.baudRate = b.rate;
    const tcflag_t size = t.c_cflag & CSIZE;
    line.byteSize = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    // Parity is 0 for none, 1 for odd and 2 for even; PARODD counts only when PARENB is set.
    line.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
    line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    line.parityCheck = (t.c_iflag & INPCK) != 0;
    // One termios flag covers both directions of hardware flow control, so it is reported as both
    // CTS and RTS, and SetSerialLine sets it when either is asked for.
    const bool rtscts = (t.c_cflag & CRTSCTS) != 0;
    line.outCtsFlow = rtscts;
    line.rtsControl = rtscts ? kRtsHandshake : kRtsEnable;
    line.dtrControl = kDtrEnable;
    line.xonXoffOut = (t.c_iflag & IXON) != 0;
    line.xonXoffIn = (t.c_iflag & IXOFF) != 0;
    return 0;
}

uint32_t PosixPlatform::SetSerialLine(OsHandle port, const SerialLine& line) {
    termios t;
    // Starting from the current settings preserves the flags that SerialLine does not describe.
    if (tcgetattr(FdOf(port), &t) != 0) return Errno();
    // A rate that is not in the table keeps the current speeds.
    for (const BaudRate& b : kBaudRates) {
        if (b.rate == line.baudRate) {
            cfsetispeed(&t, b.speed);
            cfsetospeed(&t, b.speed);
        }
    }
    // CSIZE is a field of several bits, so it must be cleared first: on Linux, CS7 or-ed onto a
    // leftover CS8 would still read as CS8.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= line.byteSize == 5 ? CS5 : line.byteSize == 6 ? CS6 : line.byteSize == 7 ? CS7 : CS8;
    if (line.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (line.parity == 2) t.c_cflag |= PARENB;
    if (line.stopBits == 2) t.c_cflag |= CSTOPB;
    if (line.outCtsFlow || line.rtsControl == kRtsHandshake) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF);
    if (line.parityCheck) t.c_iflag |= INPCK;
    if (line.xonXoffOut) t.c_iflag |= IXON;
    if (line.xonXoffIn) t.c_iflag |= IXOFF;
    return tcsetattr(FdOf(port), TCSANOW, &t) == 0 ? 0 : Errno();
}

uint32_t PosixPlatform::GetSerialTimeouts(OsHandle port, SerialTimeouts& timeouts) {
    PortState* state = PortOf(port);
    if (!state) return EBADF;
    timeouts = state->timeouts;
    return 0;
}

uint32_t PosixPlatform::SetSerialTimeouts(OsHandle port, const SerialTimeouts& timeouts) {
    PortState* state = PortOf(port);
    if (!state) return EBADF;
    state->timeouts = timeouts;
    return 0;
}

uint32_t PosixPlatform::SetSerialEventMask(OsHandle port, uint32_t mask) {
    PortState* state = PortOf(port);
    if (!state) return EBADF;
    // StartSerialWait copies the mask, so a change affects only waits started later.
    state->eventMask = mask;
    return 0;
}

void PosixPlatform::ApplyDefaultSerialConfig(const wchar_t*, OsHandle port) {
    termios t;
    if (tcgetattr(FdOf(port), &t) != 0) return;
    // Raw mode stops echo, line editing and character translation, so binary data passes
    // unchanged. It also sets 8 bits without parity, so it must come before SetSerialLine, not
    // after. CLOCAL then ignores the modem lines and CREAD enables the receiver.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(FdOf(port), TCSANOW, &t);
}

PortState* PosixPlatform::PortOf(OsHandle port) {
    // Free entries hold fd -1, which is also what FdOf makes of handle 0; the p.fd >= 0 test keeps
    // the two from matching.
    for (PortState& p : ports_)
        if (p.fd >= 0 && p.fd == FdOf(port)) return &p;
    return nullptr;
}

PortState* PosixPlatform::FreePort() {
    for (PortState& p : ports_)
        if (p.fd < 0) return &p;
    return nullptr;
}

}  // namespace quorvane::posix

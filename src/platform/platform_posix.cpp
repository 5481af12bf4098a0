// The posix platform: drives from /sys/block, raw requests through SG_IO,
// the serial port through termios, CLOCK_MONOTONIC, notices on stderr.
//
// Drive letters: the removable block devices and CD-ROMs, sorted by name, are
// drives C, D, ... (see ScanBlockDrives). There are no windows, so the
// notification hooks go nowhere.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/platform.h"
#include "platform/posix_parts.h"

namespace quorvane {

namespace {

constexpr const char* kSysBlock = "/sys/block";

OsHandle HandleOfFd(int fd) { return OsHandle{fd} + 1; }
int FdOf(OsHandle handle) { return static_cast<int>(handle - 1); }
uint32_t Errno() { return static_cast<uint32_t>(errno); }

IoOutcome Done(uint32_t n) { return {IoState::Done, n, 0}; }
IoOutcome Failed(uint32_t error) { return {IoState::Failed, 0, error}; }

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

constexpr int kSignals = 16;
constexpr int kPorts = 8;
constexpr OsHandle kSignalBase = 0x40000000;
constexpr uint32_t kEventCharReceived = 0x0001;

struct BaudRate {
    uint32_t rate;
    speed_t speed;
};
constexpr BaudRate kBaudRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
                                   {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
                                   {230400, B230400}, {460800, B460800}, {921600, B921600}};

class PosixPlatform final : public Platform {
public:
    DriveKind GetDriveKind(char letter) override {
        BlockDrive drives[kMaxLetterDrives];
        const int n = ScanBlockDrives(kSysBlock, drives);
        const int i = letter - 'C';
        return i >= 0 && i < n ? drives[i].kind : DriveKind::None;
    }

    OsHandle OpenRawDrive(char letter) override {
        BlockDrive drives[kMaxLetterDrives];
        const int n = ScanBlockDrives(kSysBlock, drives);
        const int i = letter - 'C';
        if (i < 0 || i >= n) return kInvalidHandle;
        char path[96];
        std::snprintf(path, sizeof path, "/dev/%s", drives[i].name);
        const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? kInvalidHandle : HandleOfFd(fd);
    }

    void CloseDrive(OsHandle drive) override { close(FdOf(drive)); }

    bool PassThrough(OsHandle drive, ScsiRequest& request) override {
#if defined(__linux__)
        sg_io_hdr_t header;
        unsigned char cdb[6];
        unsigned char sense[kSgSenseLength];
        BuildSgHeader(header, request, cdb, sense);
        if (ioctl(FdOf(drive), SG_IO, &header) != 0) return false;
        ReadSgResult(header, request);
        return SgTransportGood(header);
#else
        (void)drive;
        (void)request;
        return false;
#endif
    }

    OsHandle OpenSerialPort(const wchar_t* name, uint32_t& error) override {
        char path[256];
        size_t at = 0;
        const bool bare = std::wcschr(name, L'/') == nullptr;
        if (bare) at = static_cast<size_t>(std::snprintf(path, sizeof path, "/dev/"));
        for (const wchar_t* c = name; *c; ++c) {
            if (*c < 1 || *c > 127 || at + 1 >= sizeof path) {
                error = EINVAL;
                return kNullHandle;
            }
            path[at++] = static_cast<char>(*c);
        }
        path[at] = '\0';
        PortState* state = FreePort();
        if (!state) {
            error = EMFILE;
            return kNullHandle;
        }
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

    void CloseSerialPort(OsHandle port) override {
        CancelSerialIo(port, nullptr);
        if (PortState* state = PortOf(port)) *state = PortState{};
        close(FdOf(port));
    }

    uint32_t SetSerialQueues(OsHandle, uint32_t, uint32_t) override { return 0; }  // fixed tty queues

    uint32_t PurgeSerial(OsHandle port) override {
        CancelSerialIo(port, nullptr);
        return tcflush(FdOf(port), TCIOFLUSH) == 0 ? 0 : Errno();
    }

    uint32_t GetSerialLine(OsHandle port, SerialLine& line) override {
        termios t;
        if (tcgetattr(FdOf(port), &t) != 0) return Errno();
        line = SerialLine{};
        const speed_t speed = cfgetospeed(&t);
        for (const BaudRate& b : kBaudRates)
            if (b.speed == speed) line.baudRate = b.rate;
        const tcflag_t size = t.c_cflag & CSIZE;
        line.byteSize = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
        line.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
        line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
        line.parityCheck = (t.c_iflag & INPCK) != 0;
        const bool rtscts = (t.c_cflag & CRTSCTS) != 0;
        line.outCtsFlow = rtscts;
        line.rtsControl = rtscts ? kRtsHandshake : kRtsEnable;
        line.dtrControl = kDtrEnable;
        line.xonXoffOut = (t.c_iflag & IXON) != 0;
        line.xonXoffIn = (t.c_iflag & IXOFF) != 0;
        return 0;
    }

    uint32_t SetSerialLine(OsHandle port, const SerialLine& line) override {
        termios t;
        if (tcgetattr(FdOf(port), &t) != 0) return Errno();
        for (const BaudRate& b : kBaudRates) {
            if (b.rate == line.baudRate) {
                cfsetispeed(&t, b.speed);
                cfsetospeed(&t, b.speed);
            }
        }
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

    uint32_t GetSerialTimeouts(OsHandle port, SerialTimeouts& timeouts) override {
        PortState* state = PortOf(port);
        if (!state) return EBADF;
        timeouts = state->timeouts;
        return 0;
    }

    uint32_t SetSerialTimeouts(OsHandle port, const SerialTimeouts& timeouts) override {
        PortState* state = PortOf(port);
        if (!state) return EBADF;
        state->timeouts = timeouts;
        return 0;
    }

    uint32_t SetSerialEventMask(OsHandle port, uint32_t mask) override {
        PortState* state = PortOf(port);
        if (!state) return EBADF;
        state->eventMask = mask;
        return 0;
    }

    void ApplyDefaultSerialConfig(const wchar_t*, OsHandle port) override {
        termios t;
        if (tcgetattr(FdOf(port), &t) != 0) return;
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(FdOf(port), TCSANOW, &t);
    }

    IoOutcome StartSerialRead(OsHandle port, uint8_t* data, uint32_t length, AsyncIo* io) override {
        Signal op;
        op.op = Op::Read;
        op.fd = FdOf(port);
        op.in = data;
        op.length = length;
        return Start(op, io);
    }

    IoOutcome StartSerialWrite(OsHandle port, const uint8_t* data, uint32_t length, AsyncIo* io) override {
        Signal op;
        op.op = Op::Write;
        op.fd = FdOf(port);
        op.out = data;
        op.length = length;
        return Start(op, io);
    }

    IoOutcome StartSerialWait(OsHandle port, uint32_t* events, AsyncIo* io) override {
        PortState* state = PortOf(port);
        Signal op;
        op.op = Op::Wait;
        op.fd = FdOf(port);
        op.events = events;
        op.mask = state ? state->eventMask : 0;
        return Start(op, io);
    }

    IoOutcome FinishSerialIo(OsHandle, AsyncIo& io) override {
        Completion c;
        std::memcpy(&c, io.os, sizeof c);
        return c.error ? Failed(c.error) : Done(c.transferred);
    }

    void CancelSerialIo(OsHandle port, AsyncIo*) override {
        for (Signal& s : signals_)
            if (s.used && s.op != Op::None && s.fd == FdOf(port)) s.op = Op::None;
    }

    OsHandle CreateSignal(uint32_t& error) override {
        for (int i = 0; i < kSignals; ++i) {
            if (!signals_[i].used) {
                signals_[i] = Signal{};
                signals_[i].used = true;
                error = 0;
                return kSignalBase + i;
            }
        }
        error = EMFILE;
        return kNullHandle;
    }

    void CloseSignal(OsHandle event) override {
        if (Signal* s = SignalOf(event)) *s = Signal{};
    }

    void RaiseSignal(OsHandle event) override {
        if (Signal* s = SignalOf(event)) s->signalled = true;
    }

    bool WaitSignal(OsHandle event, uint32_t timeoutMs) override {
        Signal* s = SignalOf(event);
        if (!s) return false;
        if (s->signalled) return true;
        if (s->op == Op::None) {
            // Nothing on this thread can signal it.
            if (timeoutMs != kInfiniteWait) SleepMs(timeoutMs);
            return false;
        }
        const int64_t deadline = timeoutMs == kInfiniteWait ? -1 : NowMs() + timeoutMs;
        for (;;) {
            const int64_t left = deadline < 0 ? -1 : deadline - NowMs();
            if (deadline >= 0 && left <= 0) return false;
            pollfd p{s->fd, static_cast<short>(s->op == Op::Write ? POLLOUT : POLLIN), 0};
            const int ready = poll(&p, 1, left < 0 ? -1 : static_cast<int>(left));
            if (ready < 0 && errno != EINTR) return Complete(*s, 0, Errno());
            if (ready <= 0) continue;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return Complete(*s, 0, EIO);
            const IoOutcome step = Step(*s);
            if (step.state == IoState::Failed) return Complete(*s, 0, step.error);
            if (step.state == IoState::Done) return Complete(*s, step.transferred, 0);
        }
    }

    int64_t Counter() override {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
    }

    int64_t CounterFrequency() override { return 1000000000; }

    void SleepMs(uint32_t milliseconds) override {
        timespec t{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
    }

    void ShowWarning(const char* text, const char* caption) override { std::fprintf(stderr, "%s: %s\n", caption, text); }

    void SendNotification(OsHandle, uint32_t, uintptr_t, intptr_t) override {}

private:
    int64_t NowMs() { return Counter() / 1000000; }

    // One non-blocking attempt: Done when the operation is complete, Pending
    // when it must wait for the line.
    static IoOutcome Step(Signal& s) {
        if (s.op == Op::Wait) {
            pollfd p{s.fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return {IoState::Pending, 0, 0};
            if (s.events) *s.events = kEventCharReceived & s.mask;
            return Done(0);
        }
        const ssize_t n = s.op == Op::Read ? read(s.fd, s.in + s.done, s.length - s.done)
                                           : write(s.fd, s.out + s.done, s.length - s.done);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Failed(Errno());
        if (n > 0) s.done += static_cast<uint32_t>(n);
        // A read is complete with the bytes at hand; a write when all are out.
        const bool complete = s.op == Op::Read ? s.done > 0 || s.length == 0 : s.done == s.length;
        return complete ? Done(s.done) : IoOutcome{IoState::Pending, 0, 0};
    }

    IoOutcome Start(Signal op, AsyncIo* io) {
        Signal* signal = io ? SignalOf(io->event) : nullptr;
        if (io && !signal) return Failed(EINVAL);
        if (signal) signal->signalled = false;  // starting an operation resets its event
        IoOutcome first = Step(op);
        if (first.state != IoState::Pending) return first;
        if (!io) {
            // Synchronous: block until the operation completes.
            for (;;) {
                pollfd p{op.fd, static_cast<short>(op.op == Op::Write ? POLLOUT : POLLIN), 0};
                if (poll(&p, 1, -1) < 0 && errno != EINTR) return Failed(Errno());
                if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return Failed(EIO);
                const IoOutcome step = Step(op);
                if (step.state != IoState::Pending) return step;
            }
        }
        const bool used = signal->used;
        *signal = op;
        signal->used = used;
        signal->io = io;
        return {IoState::Pending, 0, 0};
    }

    bool Complete(Signal& s, uint32_t transferred, uint32_t error) {
        const Completion c{transferred, error};
        if (s.io) std::memcpy(s.io->os, &c, sizeof c);
        s.op = Op::None;
        s.signalled = true;
        return true;
    }

    Signal* SignalOf(OsHandle event) {
        const OsHandle i = event - kSignalBase;
        return i >= 0 && i < kSignals && signals_[i].used ? &signals_[i] : nullptr;
    }

    PortState* PortOf(OsHandle port) {
        for (PortState& p : ports_)
            if (p.fd >= 0 && p.fd == FdOf(port)) return &p;
        return nullptr;
    }

    PortState* FreePort() {
        for (PortState& p : ports_)
            if (p.fd < 0) return &p;
        return nullptr;
    }

    Signal signals_[kSignals];
    PortState ports_[kPorts];
};

}  // namespace

Platform& OsPlatform() {
    // Built in static storage on first use and never destroyed, so objects
    // destroyed at exit (the serial port) can still reach it.
    alignas(PosixPlatform) static unsigned char storage[sizeof(PosixPlatform)];
    static PosixPlatform* platform = new (storage) PosixPlatform();
    return *platform;
}

}  // namespace quorvane

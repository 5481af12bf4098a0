// SPDX-License-Identifier: Apache-2.0
// The posix platform's overlapped serial operations: each starts with one
// non-blocking attempt; one that must wait for the line is kept with its event
// and carried on by poll when the event is waited for.
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix_platform.h"

namespace quorvane::posix {

// Runs serial reads, writes and waits and the events that report them. Start tries an operation at
// once through Step and stores what cannot finish in the slot of its event. Nothing advances it in
// the background: WaitSignal polls the port and repeats Step until Complete writes the outcome to
// AsyncIo::os and signals the event, for FinishSerialIo to read. Buffers and the AsyncIo must
// therefore outlive a pending operation. One that finishes at once returns its outcome directly,
// with the event left unsignalled and AsyncIo::os untouched.
IoOutcome PosixPlatform::StartSerialRead(OsHandle port, uint8_t* data, uint32_t length, AsyncIo* io) {
    Signal op;
    op.op = Op::Read;
    op.fd = FdOf(port);
    op.in = data;
    op.length = length;
    return Start(op, io);
}

IoOutcome PosixPlatform::StartSerialWrite(OsHandle port, const uint8_t* data, uint32_t length, AsyncIo* io) {
    Signal op;
    op.op = Op::Write;
    op.fd = FdOf(port);
    op.out = data;
    op.length = length;
    return Start(op, io);
}

IoOutcome PosixPlatform::StartSerialWait(OsHandle port, uint32_t* events, AsyncIo* io) {
    PortState* state = PortOf(port);
    Signal op;
    op.op = Op::Wait;
    op.fd = FdOf(port);
    op.events = events;
    op.mask = state ? state->eventMask : 0;
    return Start(op, io);
}

IoOutcome PosixPlatform::FinishSerialIo(OsHandle, AsyncIo& io) {
    Completion c;
    // Nothing is waited for or checked here: os holds a result only once Complete has run for this
    // AsyncIo.
    std::memcpy(&c, io.os, sizeof c);
    return c.error ? Failed(c.error) : Done(c.transferred);
}

// Forgets every pending operation on the port, whichever AsyncIo is passed. The events are not
// signalled and no result is stored.
void PosixPlatform::CancelSerialIo(OsHandle port, AsyncIo*) {
    for (Signal& s : signals_)
        if (s.used && s.op != Op::None && s.fd == FdOf(port)) s.op = Op::None;
}

OsHandle PosixPlatform::CreateSignal(uint32_t& error) {
    for (int i = 0; i < kSignals; ++i) {
        if (!signals_[i].used) {
            signals_[i] = Signal{};
            signals_[i].used = true;
            error = 0;
            // The handle is the slot index above a high base, so slot 2 is 0x40000002, far from
            // the small handles made from descriptors.
            return kSignalBase + i;
        }
    }
    error = EMFILE;
    return kNullHandle;
}

void PosixPlatform::CloseSignal(OsHandle event) {
    // Clearing the slot also drops an operation still pending on it.
    if (Signal* s = SignalOf(event)) *s = Signal{};
}

void PosixPlatform::RaiseSignal(OsHandle event) {
    if (Signal* s = SignalOf(event)) s->signalled = true;
}

bool PosixPlatform::WaitSignal(OsHandle event, uint32_t timeoutMs) {
    Signal* s = SignalOf(event);
    if (!s) return false;
    // The event is manual-reset: a successful wait leaves it signalled until another operation is
    // started on it.
    if (s->signalled) return true;
    // Without an operation an infinite wait returns false at once, and a finite one sleeps its
    // full time first.
    if (s->op == Op::None) {
        // Nothing on this thread can signal it.
        if (timeoutMs != kInfiniteWait) SleepMs(timeoutMs);
        return false;
    }
    // -1 means no deadline. Fixing the end once keeps interrupted polls and partial writes from
    // extending the wait: 300 ms into a wait of 1000 ms, the next poll gets 700.
    const int64_t deadline = timeoutMs == kInfiniteWait ? -1 : NowMs() + timeoutMs;
    for (;;) {
        const int64_t left = deadline < 0 ? -1 : deadline - NowMs();
        if (deadline >= 0 && left <= 0) return false;
        pollfd p{s->fd, static_cast<short>(s->op == Op::Write ? POLLOUT : POLLIN), 0};
        const int ready = poll(&p, 1, left < 0 ? -1 : static_cast<int>(left));
        // A failed operation also ends the wait with true; the caller learns of the error from
        // FinishSerialIo.
        if (ready < 0 && errno != EINTR) return Complete(*s, 0, Errno());
        if (ready <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return Complete(*s, 0, EIO);
        const IoOutcome step = Step(*s);
        if (step.state == IoState::Failed) return Complete(*s, 0, step.error);
        if (step.state == IoState::Done) return Complete(*s, step.transferred, 0);
    }
}

// One non-blocking attempt: Done when the operation is complete, Pending
// when it must wait for the line.
IoOutcome PosixPlatform::Step(Signal& s) {
    if (s.op == Op::Wait) {
        pollfd p{s.fd, POLLIN, 0};
        // The zero time-out makes this a mere test, and no byte is consumed, so the input stays
        // for the next read.
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return {IoState::Pending, 0, 0};
        if (s.events) *s.events = kEventCharReceived & s.mask;
        return Done(0);
    }
    // Each attempt goes on from done: a write of 10 bytes with 4 already out offers the remaining
    // 6.
    const ssize_t n = s.op == Op::Read ? read(s.fd, s.in + s.done, s.length - s.done)
                                       : write(s.fd, s.out + s.done, s.length - s.done);
    // These errors mean only that nothing moved this time, so the operation stays pending with
    // done unchanged.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Failed(Errno());
    if (n > 0) s.done += static_cast<uint32_t>(n);
    // A read is complete with the bytes at hand; a write when all are out.
    const bool complete = s.op == Op::Read ? s.done > 0 || s.length == 0 : s.done == s.length;
    return complete ? Done(s.done) : IoOutcome{IoState::Pending, 0, 0};
}

IoOutcome PosixPlatform::Start(Signal op, AsyncIo* io) {
    Signal* signal = io ? SignalOf(io->event) : nullptr;
    if (io && !signal) return Failed(EINVAL);
    if (signal) signal->signalled = false;  // starting an operation resets its event
    IoOutcome first = Step(op);
    if (first.state != IoState::Pending) return first;
    if (!io) {
        // Synchronous: block until the operation completes.
        for (;;) {
            pollfd p{op.fd, static_cast<short>(op.op == Op::Write ? POLLOUT : POLLIN), 0};
            // After EINTR revents is still 0, so the loop just makes another attempt.
            if (poll(&p, 1, -1) < 0 && errno != EINTR) return Failed(Errno());
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return Failed(EIO);
            const IoOutcome step = Step(op);
            if (step.state != IoState::Pending) return step;
        }
    }
    // op was built with used false, so copying it over the slot would mark the event as free; the
    // flag is saved and put back.
    const bool used = signal->used;
    *signal = op;
    signal->used = used;
    signal->io = io;
    return {IoState::Pending, 0, 0};
}

bool PosixPlatform::Complete(Signal& s, uint32_t transferred, uint32_t error) {
    const Completion c{transferred, error};
    // The result is stored before the event is marked as signalled, and clearing op keeps the slot
    // from being polled again.
    if (s.io) std::memcpy(s.io->os, &c, sizeof c);
    s.op = Op::None;
    s.signalled = true;
    return true;
}

Signal* PosixPlatform::SignalOf(OsHandle event) {
    const OsHandle i = event - kSignalBase;
    // The used test makes a closed event's handle resolve to null until CreateSignal hands that
    // slot out again.
    return i >= 0 && i < kSignals && signals_[i].used ? &signals_[i] : nullptr;
}

}  // namespace quorvane::posix

// SPDX-License-Identifier: Apache-2.0
// The virtual platform's overlapped serial operations and their events: an
// operation completes at once when its peer has the bytes, else it stays
// pending on its event until a wait finds the peer ready.
#include <cstring>
#include <memory>

#include "sim/virtual_errors.h"
#include "sim/virtual_platform.h"

namespace quorvane::sim {

namespace {

// The value CreateFile and its kin use in Windows for a bad parameter; Start gives it when io
// names an event that is not open.
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorWouldBlock = 121;  // a synchronous operation that would wait forever
constexpr uint32_t kEventCharReceived = 0x0001;

enum Op { kRead, kWrite, kWait };

IoOutcome Done(uint32_t n) { return {IoState::Done, n, 0}; }
IoOutcome Failed(uint32_t error) { return {IoState::Failed, 0, error}; }

// The outcome of a pending operation, carried in the caller's io.os bytes: TryComplete copies it
// in and FinishSerialIo copies it out. Both go through memcpy, so os needs room for these 8 bytes
// but no particular type.
struct Completion {
    uint32_t transferred;
    uint32_t error;
};

}  // namespace

// A signal and, while pending is set, the one operation waiting on it. Closing only clears open:
// the entry stays in events_ and EventOf skips it.
struct VirtualPlatform::Event {
    OsHandle handle = kNullHandle;
    bool open = true;
    bool signalled = false;
    bool pending = false;
    OsHandle port = kNullHandle;
    int op = kRead;
    uint8_t* in = nullptr;
    const uint8_t* out = nullptr;
    uint32_t length = 0;
    uint32_t done = 0;
    uint32_t* events = nullptr;
    AsyncIo* io = nullptr;
};

// Here, where Event is a whole type for the events_ they build and destroy.
VirtualPlatform::VirtualPlatform() = default;
VirtualPlatform::~VirtualPlatform() = default;

VirtualPlatform::Event* VirtualPlatform::EventOf(OsHandle event) {
    for (auto& e : events_)
        if (e->open && e->handle == event) return e.get();
    return nullptr;
}

// Common path of reads, writes and waits. A null io makes the operation synchronous: it finishes
// here or fails, since there is no event to leave it pending on.
IoOutcome VirtualPlatform::Start(OsHandle port, int op, uint8_t* in, const uint8_t* out, uint32_t length,
                                 uint32_t* events, AsyncIo* io) {
    SerialPort* p = PortOf(port);
    if (!p) return Failed(kErrorInvalidHandle);
    Event* e = io ? EventOf(io->event) : nullptr;
    if (io && !e) return Failed(kErrorInvalidParameter);
    if (e) e->signalled = false;  // starting an operation resets its event
    SerialPeer& peer = *p->peer;
    // An overlapped read goes pending even with bytes at hand unless the port sets completeAtOnce.
    // Writes and waits don't look at this flag.
    const bool atOnce = p->completeAtOnce || !io;
    uint32_t done = 0;
    if (op == kRead && atOnce && peer.Available() > 0) return Done(peer.Send(in, length));
    if (op == kWrite) {
        // The peer may take only part of a write. If it takes 4 of 10 bytes, done is 4 and goes
        // into the event, and TryComplete later offers the remaining 6 from out + 4.
        done = peer.Receive(out, length);
        if (done == length) return Done(length);
    }
    if (op == kWait && peer.Available() > 0) {
        // The wait ends whenever bytes are available, even if the mask leaves out the received
        // bit; the reported events are then 0.
        if (events) *events = kEventCharReceived & p->eventMask;
        return Done(0);
    }
    if (!io) return Failed(kErrorWouldBlock);
    // From here the event holds bare pointers to the caller's buffers, events word and io, so
    // these must stay alive until the operation completes or is cancelled.
    e->pending = true;
    e->port = port;
    e->op = op;
    e->in = in;
    e->out = out;
    e->length = length;
    e->done = done;
    e->events = events;
    e->io = io;
    return {IoState::Pending, 0, 0};
}

// Asks the peer again on behalf of a pending operation; WaitSignal calls it. False leaves the
// operation pending, with any further written bytes added to done. A port closed meanwhile is no
// longer found, so its operation can't complete.
bool VirtualPlatform::TryComplete(Event& e) {
    SerialPort* p = PortOf(e.port);
    if (!p) return false;
    SerialPeer& peer = *p->peer;
    bool complete = false;
    if (e.op == kRead && peer.Available() > 0) {
        e.done = peer.Send(e.in, e.length);
        complete = true;
    } else if (e.op == kWrite) {
        e.done += peer.Receive(e.out + e.done, e.length - e.done);
        complete = e.done == e.length;
    } else if (e.op == kWait && peer.Available() > 0) {
        if (e.events) *e.events = kEventCharReceived & p->eventMask;
        complete = true;
    }
    if (!complete) return false;
    // A wait moves no data, so its done is still the 0 that Start stored.
    const Completion c{e.done, 0};
    std::memcpy(e.io->os, &c, sizeof c);
    e.pending = false;
    e.signalled = true;
    return true;
}

IoOutcome VirtualPlatform::StartSerialRead(OsHandle port, uint8_t* data, uint32_t length, AsyncIo* io) {
    return Start(port, kRead, data, nullptr, length, nullptr, io);
}

IoOutcome VirtualPlatform::StartSerialWrite(OsHandle port, const uint8_t* data, uint32_t length, AsyncIo* io) {
    return Start(port, kWrite, nullptr, data, length, nullptr, io);
}

IoOutcome VirtualPlatform::StartSerialWait(OsHandle port, uint32_t* events, AsyncIo* io) {
    return Start(port, kWait, nullptr, nullptr, 0, events, io);
}

// Meant for an operation that was pending and that TryComplete has completed. One finished inside
// Start returns its result directly and writes nothing to io.os.
IoOutcome VirtualPlatform::FinishSerialIo(OsHandle, AsyncIo& io) {
    Completion c;
    std::memcpy(&c, io.os, sizeof c);
    return c.error ? Failed(c.error) : Done(c.transferred);
}

// Drops whatever is pending on the port, whichever io is passed. The events are not signalled, so
// a later wait on them times out. The count rises even when nothing was pending.
void VirtualPlatform::CancelSerialIo(OsHandle port, AsyncIo*) {
    SerialPort* p = PortOf(port);
    if (!p) return;
    for (auto& e : events_)
        if (e->pending && e->port == port) e->pending = false;
    ++p->cancels;
}

OsHandle VirtualPlatform::CreateSignal(uint32_t& error) {
    if (eventError) {
        error = eventError;
        return kNullHandle;
    }
    // Each Event is allocated on its own, so pointers from EventOf stay valid when the vector
    // grows.
    events_.push_back(std::make_unique<Event>());
    events_.back()->handle = nextHandle_++;
    error = 0;
    return events_.back()->handle;
}

void VirtualPlatform::CloseSignal(OsHandle event) {
    if (Event* e = EventOf(event)) e->open = false;
}

void VirtualPlatform::RaiseSignal(OsHandle event) {
    if (Event* e = EventOf(event)) e->signalled = true;
}

// A signalled event stays signalled after a successful wait, until Start uses it again. The peer
// is asked once, without advancing the clock; a failed 40 ms wait adds 40000 to now.
bool VirtualPlatform::WaitSignal(OsHandle event, uint32_t timeoutMs) {
    Event* e = EventOf(event);
    if (!e) return false;
    if (e->signalled) return true;
    if (e->pending && TryComplete(*e)) return true;
    // Nothing more will arrive: the wait runs out (at once for an infinite one,
    // which would never return on a real line).
    if (timeoutMs != kInfiniteWait) now += int64_t{timeoutMs} * 1000;
    return false;
}

}  // namespace quorvane::sim

#include "sim/virtual_platform.h"

#include <algorithm>
#include <cstring>

#include "sim/virtual_module.h"

namespace quorvane::sim {

namespace {

constexpr uint8_t kFiller = 0xAF;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorWouldBlock = 121;  // a synchronous operation that would wait forever
constexpr uint32_t kEventCharReceived = 0x0001;

enum Op { kRead, kWrite, kWait };

IoOutcome Done(uint32_t n) { return {IoState::Done, n, 0}; }
IoOutcome Failed(uint32_t error) { return {IoState::Failed, 0, error}; }

struct Completion {
    uint32_t transferred;
    uint32_t error;
};

// An ordinary flash drive: vendor commands end in check condition.
class FlashDrive final : public ScsiTarget {
public:
    ScsiAnswer Execute(const ScsiRequest&) override { return {true, kCheckCondition, 0}; }
};

// A drive that takes every request and never has an answer.
class SilentDrive final : public ScsiTarget {
public:
    ScsiAnswer Execute(const ScsiRequest& request) override {
        if (request.direction == DataDirection::FromDevice && request.data)
            std::memset(request.data, kFiller, request.length);
        return {true, 0, request.length};
    }
};

}  // namespace

uint32_t BufferPeer::Receive(const uint8_t* data, uint32_t length) {
    if (!drains) return 0;
    fromHost.insert(fromHost.end(), data, data + length);
    return length;
}

uint32_t BufferPeer::Send(uint8_t* out, uint32_t length) {
    uint32_t n = 0;
    for (; n < length && !toHost.empty(); ++n) {
        out[n] = toHost.front();
        toHost.pop_front();
    }
    return n;
}

void BufferPeer::Purge() {
    toHost.clear();
    ++purges;
}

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

VirtualPlatform::VirtualPlatform() = default;
VirtualPlatform::~VirtualPlatform() = default;

void VirtualPlatform::SetDrive(char letter, DriveKind kind, ScsiTarget* target, bool opens) {
    if (letter < 'A' || letter > 'Z') return;
    drives_[static_cast<size_t>(letter - 'A')] = Drive{kind, target, opens};
}

void VirtualPlatform::AddModule(char letter, VirtualModule& module, DriveKind kind) { SetDrive(letter, kind, &module); }

void VirtualPlatform::AddFlashDrive(char letter) {
    owned_.push_back(std::make_unique<FlashDrive>());
    SetDrive(letter, DriveKind::Removable, owned_.back().get());
}

void VirtualPlatform::AddSilentCdRom(char letter) {
    owned_.push_back(std::make_unique<SilentDrive>());
    SetDrive(letter, DriveKind::CdRom, owned_.back().get());
}

void VirtualPlatform::AddFixedDisk(char letter) {
    owned_.push_back(std::make_unique<FlashDrive>());
    SetDrive(letter, DriveKind::Other, owned_.back().get());
}

void VirtualPlatform::AddUnopenableDrive(char letter, DriveKind kind) { SetDrive(letter, kind, nullptr, false); }

int VirtualPlatform::OpenDrives() const { return static_cast<int>(openDrives_.size()); }

int VirtualPlatform::Count(CallKind kind) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }));
}

std::vector<char> VirtualPlatform::LettersOpened() const {
    std::vector<char> letters;
    for (const Call& c : calls)
        if (c.kind == CallKind::OpenDrive) letters.push_back(c.letter);
    return letters;
}

DriveKind VirtualPlatform::GetDriveKind(char letter) {
    calls.push_back({CallKind::DriveKind, letter, kNullHandle, {}});
    if (letter < 'A' || letter > 'Z') return DriveKind::None;
    return drives_[static_cast<size_t>(letter - 'A')].kind;
}

OsHandle VirtualPlatform::OpenRawDrive(char letter) {
    calls.push_back({CallKind::OpenDrive, letter, kNullHandle, {}});
    if (letter < 'A' || letter > 'Z') return kInvalidHandle;
    const Drive& d = drives_[static_cast<size_t>(letter - 'A')];
    if (d.kind == DriveKind::None || !d.opens) return kInvalidHandle;
    const OsHandle handle = nextHandle_++;
    openDrives_.emplace_back(handle, letter);
    calls.back().handle = handle;
    return handle;
}

void VirtualPlatform::CloseDrive(OsHandle drive) {
    char letter = 0;
    auto it = std::find_if(openDrives_.begin(), openDrives_.end(), [drive](const auto& p) { return p.first == drive; });
    if (it == openDrives_.end()) {
        ++badCloses;
    } else {
        letter = it->second;
        openDrives_.erase(it);
    }
    calls.push_back({CallKind::CloseDrive, letter, drive, {}});
}

bool VirtualPlatform::PassThrough(OsHandle drive, ScsiRequest& request) {
    now += requestCost;
    auto it = std::find_if(openDrives_.begin(), openDrives_.end(), [drive](const auto& p) { return p.first == drive; });
    ScsiAnswer answer{false, 0, 0};
    char letter = 0;
    if (it != openDrives_.end()) {
        letter = it->second;
        ScsiTarget* target = drives_[static_cast<size_t>(letter - 'A')].target;
        answer = target ? target->Execute(request) : ScsiAnswer{true, kCheckCondition, 0};
    }
    request.scsiStatus = answer.scsiStatus;
    request.transferred = answer.transferred;
    calls.push_back({CallKind::PassThrough, letter, drive, request});
    return answer.systemOk;
}

VirtualPlatform::SerialPort& VirtualPlatform::AddSerialPort(const std::wstring& name, SerialPeer& peer) {
    ports_.push_back(SerialPort{});
    ports_.back().name = name;
    ports_.back().peer = &peer;
    return ports_.back();
}

VirtualPlatform::SerialPort* VirtualPlatform::FindSerialPort(const std::wstring& name) {
    for (SerialPort& p : ports_)
        if (p.name == name) return &p;
    return nullptr;
}

VirtualPlatform::SerialPort* VirtualPlatform::PortOf(OsHandle port) {
    for (SerialPort& p : ports_)
        if (p.open && p.handle == port) return &p;
    return nullptr;
}

OsHandle VirtualPlatform::OpenSerialPort(const wchar_t* name, uint32_t& error) {
    calls.push_back({CallKind::OpenSerial, 0, kNullHandle, {}});
    SerialPort* p = FindSerialPort(name);
    if (!p) {
        error = 2;  // file not found
        return kNullHandle;
    }
    if (p->openError || p->open) {
        error = p->openError ? p->openError : 5;  // access denied: no sharing
        return kNullHandle;
    }
    p->open = true;
    p->handle = nextHandle_++;
    error = 0;
    return p->handle;
}

void VirtualPlatform::CloseSerialPort(OsHandle port) {
    calls.push_back({CallKind::CloseSerial, 0, port, {}});
    if (SerialPort* p = PortOf(port)) {
        CancelSerialIo(port, nullptr);
        p->open = false;
        p->handle = kNullHandle;
    }
}

uint32_t VirtualPlatform::SetSerialQueues(OsHandle port, uint32_t inputSize, uint32_t outputSize) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    if (p->queueError) return p->queueError;
    p->inputQueue = inputSize;
    p->outputQueue = outputSize;
    return 0;
}

uint32_t VirtualPlatform::PurgeSerial(OsHandle port) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    CancelSerialIo(port, nullptr);
    p->peer->Purge();
    ++p->purges;
    return 0;
}

uint32_t VirtualPlatform::GetSerialLine(OsHandle port, SerialLine& line) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    line = p->line;
    return 0;
}

uint32_t VirtualPlatform::SetSerialLine(OsHandle port, const SerialLine& line) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    p->line = line;
    return 0;
}

uint32_t VirtualPlatform::GetSerialTimeouts(OsHandle port, SerialTimeouts& timeouts) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    timeouts = p->timeouts;
    return 0;
}

uint32_t VirtualPlatform::SetSerialTimeouts(OsHandle port, const SerialTimeouts& timeouts) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    p->timeouts = timeouts;
    return 0;
}

uint32_t VirtualPlatform::SetSerialEventMask(OsHandle port, uint32_t mask) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    p->eventMask = mask;
    return 0;
}

void VirtualPlatform::ApplyDefaultSerialConfig(const wchar_t*, OsHandle port) {
    if (SerialPort* p = PortOf(port)) {
        ++p->defaultConfigs;
        p->line = SerialLine{};
    }
}

VirtualPlatform::Event* VirtualPlatform::EventOf(OsHandle event) {
    for (auto& e : events_)
        if (e->open && e->handle == event) return e.get();
    return nullptr;
}

IoOutcome VirtualPlatform::Start(OsHandle port, int op, uint8_t* in, const uint8_t* out, uint32_t length,
                                 uint32_t* events, AsyncIo* io) {
    SerialPort* p = PortOf(port);
    if (!p) return Failed(kErrorInvalidHandle);
    Event* e = io ? EventOf(io->event) : nullptr;
    if (io && !e) return Failed(kErrorInvalidParameter);
    if (e) e->signalled = false;  // starting an operation resets its event
    SerialPeer& peer = *p->peer;
    const bool atOnce = p->completeAtOnce || !io;
    uint32_t done = 0;
    if (op == kRead && atOnce && peer.Available() > 0) return Done(peer.Send(in, length));
    if (op == kWrite) {
        done = peer.Receive(out, length);
        if (done == length) return Done(length);
    }
    if (op == kWait && peer.Available() > 0) {
        if (events) *events = kEventCharReceived & p->eventMask;
        return Done(0);
    }
    if (!io) return Failed(kErrorWouldBlock);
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

IoOutcome VirtualPlatform::FinishSerialIo(OsHandle, AsyncIo& io) {
    Completion c;
    std::memcpy(&c, io.os, sizeof c);
    return c.error ? Failed(c.error) : Done(c.transferred);
}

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

void VirtualPlatform::SleepMs(uint32_t milliseconds) {
    now += int64_t{milliseconds} * 1000;
    sleptMs += milliseconds;
    ++sleeps;
}

void VirtualPlatform::ShowWarning(const char* text, const char* caption) { warnings.push_back({text, caption}); }

void VirtualPlatform::SendNotification(OsHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    notifications.push_back({window, message, wParam, lParam});
}

}  // namespace quorvane::sim

// SPDX-License-Identifier: Apache-2.0
// The virtual platform's serial ports: opening and closing them, their queues,
// line settings, time-outs and event masks, each kept as the library set it.
#include <string>

#include "sim/virtual_errors.h"
#include "sim/virtual_platform.h"

namespace quorvane::sim {

// The deque keeps references to earlier ports valid as more are added, so a test can hold the
// returned one. The peer is kept by address and must outlive its use through the port.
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

// Matches open ports only, so a handle already closed is treated like one that never existed.
VirtualPlatform::SerialPort* VirtualPlatform::PortOf(OsHandle port) {
    for (SerialPort& p : ports_)
        if (p.open && p.handle == port) return &p;
    return nullptr;
}

OsHandle VirtualPlatform::OpenSerialPort(const wchar_t* name, uint32_t& error) {
    // Recorded before the lookup, so failed attempts are listed too. The handle in the record is
    // null even when the opening succeeds.
    calls.push_back({CallKind::OpenSerial, 0, kNullHandle, {}});
    SerialPort* p = FindSerialPort(name);
    if (!p) {
        error = 2;  // file not found
        return kNullHandle;
    }
    // A configured openError wins over the sharing error: a port already open with openError 31
    // reports 31, not 5.
    if (p->openError || p->open) {
        error = p->openError ? p->openError : 5;  // access denied: no sharing
        return kNullHandle;
    }
    p->open = true;
    // Each opening takes a fresh number, so a handle from an earlier opening does not reach the
    // reopened port.
    p->handle = nextHandle_++;
    error = 0;
    return p->handle;
}

void VirtualPlatform::CloseSerialPort(OsHandle port) {
    calls.push_back({CallKind::CloseSerial, 0, port, {}});
    if (SerialPort* p = PortOf(port)) {
        // Must come before open is cleared: CancelSerialIo finds the port through PortOf, which
        // would no longer see it, and the operations would stay pending.
        CancelSerialIo(port, nullptr);
        p->open = false;
        p->handle = kNullHandle;
    }
}

uint32_t VirtualPlatform::SetSerialQueues(OsHandle port, uint32_t inputSize, uint32_t outputSize) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    // A forced failure leaves the earlier queue sizes as they were.
    if (p->queueError) return p->queueError;
    p->inputQueue = inputSize;
    p->outputQueue = outputSize;
    return 0;
}

uint32_t VirtualPlatform::PurgeSerial(OsHandle port) {
    SerialPort* p = PortOf(port);
    if (!p) return kErrorInvalidHandle;
    // Pending operations are dropped before the peer is purged. This raises the port's cancels as
    // well as its purges.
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

// The values are only stored and handed back by GetSerialTimeouts; Start and WaitSignal do not
// consult them.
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

// The port is found by its handle and the name is ignored. Line settings made earlier are lost;
// time-outs, queues and event mask stay.
void VirtualPlatform::ApplyDefaultSerialConfig(const wchar_t*, OsHandle port) {
    if (SerialPort* p = PortOf(port)) {
        ++p->defaultConfigs;
        p->line = SerialLine{};
    }
}

}  // namespace quorvane::sim

// SPDX-License-Identifier: Apache-2.0
// The library's state and the accessors every layer reaches its part through.
#include "api/library_state.h"

#include <atomic>
#include <new>

#include "api/library_lock.h"
#include "link/notify.h"
#include "sim/virtual_machine.h"

namespace quorvane {

namespace {
// Whether State() has built the state: a process that never used the library
// does not build its 300 KB at exit only to find no port open.
std::atomic<bool> gBuilt{false};
}  // namespace

LibraryState& State() {
    alignas(LibraryState) static unsigned char storage[sizeof(LibraryState)];
    static LibraryState* const state = [] {
        LibraryState* built = new (storage) LibraryState();
        gBuilt = true;
        return built;
    }();
    return *state;
}

void ResetLibraryState() {
    LibraryState& s = State();
    s.serial.lastError = 0;
    s.serial.ClosePort();
    if (s.link.transport == kTransportUsbStorage) CloseLink();
    sim::VirtualMachine* const machine = s.device.machine;
    s.~LibraryState();
    new (&s) LibraryState();
    delete machine;
}

// At unload the serial port is closed, as the port object of the library
// closes it when it goes. It does not take the library lock: at process exit
// a thread stopped inside an export may still hold it.
namespace {
struct ClosePortAtExit {
    ~ClosePortAtExit() {
        if (!gBuilt) return;
        CSerial& serial = State().serial;
        if (serial.port != kNullHandle) serial.ClosePort();
    }
} closePortAtExit;
}  // namespace

// The accessors of the layers.
std::recursive_mutex& LibraryMutex() { return State().lock; }
Platform& CurrentPlatform() {
    Platform* installed = State().platform;
    return installed ? *installed : OsPlatform();
}
void SetPlatform(Platform* platform) { State().platform = platform; }
LibrarySettings& Settings() { return State().settings; }
CCommunication& Link() { return State().link; }
CSerial& Serial() { return State().serial; }
OsHandle NotifyWindow() { return State().notifyWindow; }
void SetNotifyWindow(OsHandle window) { State().notifyWindow = window; }
PacketBuffer& SharedPacketBuffer() { return State().packets; }
WorkArea& SharedWorkArea() { return State().area; }

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
#include "api/virtual_device.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "api/library_state.h"
#include "link/communication.h"
#include "platform/platform.h"
#include "quorvane/quorvane_ext.h"
#include "sim/synth/synthetic_finger.h"
#include "sim/virtual_machine.h"

namespace quorvane {

namespace {

// The person at the virtual sensor: about half a second off it and as long on
// it (40 ms a detect poll), again and again.
constexpr int32_t kTouchAbsentPolls = 12;
constexpr int32_t kTouchPresentPolls = 12;

// Replaces the installed virtual machine (if any) by one for seed, or by the
// OS platform for a negative seed. False when memory is short.
bool Install(int32_t seed) {
    DeviceChoice& choice = State().device;
    CloseLink();
    sim::VirtualMachine* fresh = nullptr;
    if (seed >= 0) {
        try {
            fresh = new sim::VirtualMachine;
            fresh->module.source = sim::SyntheticFingerSource(synth::FingerSeed(static_cast<uint64_t>(seed), 1));
            fresh->module.finger = sim::FingerScript::TouchesForever(kTouchAbsentPolls, kTouchPresentPolls);
        } catch (const std::bad_alloc&) {
            delete fresh;
            fresh = nullptr;
        }
    }
    SetPlatform(fresh ? &fresh->platform : nullptr);
    delete choice.machine;
    choice.machine = fresh;
    return seed < 0 || fresh != nullptr;
}

}  // namespace

int ParseDeviceVariable(const char* text, int32_t& seed) {
    if (!text || *text == '\0' || std::strcmp(text, "auto") == 0) return 1;
    if (std::strncmp(text, "virtual", 7) != 0) return 0;
    const char* rest = text + 7;
    if (*rest == '\0') {
        seed = 1;
        return 2;
    }
    if (*rest != ':' || rest[1] == '\0') return 0;
    int64_t value = 0;
    for (const char* p = rest + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) return 0;
    }
    seed = static_cast<int32_t>(value);
    return 2;
}

int32_t UseVirtualModule(int32_t seed) {
    DeviceChoice& choice = State().device;
    choice.chooser = DeviceChooser::kCall;
    choice.environmentFailed = false;
    return Install(seed) ? STATUS_OK : QUORVANE_STATUS_NO_MEMORY;
}

int32_t ChooseDeviceFromEnvironment() {
    DeviceChoice& choice = State().device;
    if (choice.chooser == DeviceChooser::kNobody) {
        choice.chooser = DeviceChooser::kEnvironment;
        int32_t seed = 0;
        const int named = ParseDeviceVariable(std::getenv("QUORVANE_DEVICE"), seed);
        if (named == 0) choice.environmentFailed = true;
        // A platform the program installed itself (a test's, the tool's) stays.
        const bool ownPlatform = &CurrentPlatform() != &OsPlatform();
        if (named == 2 && !ownPlatform && !Install(seed)) choice.environmentFailed = true;
    }
    return choice.environmentFailed ? STATUS_DEVICE_ERROR : STATUS_OK;
}

}  // namespace quorvane

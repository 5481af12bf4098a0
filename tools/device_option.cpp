// SPDX-License-Identifier: Apache-2.0
#include "device_option.h"

#include "platform/platform.h"
#include "sim/virtual_machine.h"

namespace tool {

// Defined here because the header only forward-declares VirtualMachine, and unique_ptr needs the
// complete type to destroy it.
DeviceChoice::DeviceChoice() = default;

// The body runs before machine_ is destroyed, so the platform pointer is withdrawn while its
// target still exists.
DeviceChoice::~DeviceChoice() { quorvane::SetPlatform(nullptr); }

bool DeviceChoice::Choose(const std::string& given) {
    const std::string name = given.empty() ? "auto" : given;
    if (name == "auto") return true;
    if (name == "virtual") {
        machine_ = std::make_unique<quorvane::sim::VirtualMachine>();
        quorvane::SetPlatform(&machine_->platform);
        return true;
    }
    return false;
}

quorvane::sim::VirtualModule* DeviceChoice::VirtualModule() { return machine_ ? &machine_->module : nullptr; }

}  // namespace tool

// SPDX-License-Identifier: Apache-2.0
// The --device option of the device commands: "auto" (default) drives the
// machine's own drives through the OS platform; "virtual" drives the
// built-in virtual module on a virtual machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quorvane::sim {
class VirtualModule;
struct VirtualMachine;
}

namespace tool {

class DeviceChoice {
public:
    DeviceChoice();
    ~DeviceChoice();  // puts the OS platform back
    DeviceChoice(const DeviceChoice&) = delete;
    DeviceChoice& operator=(const DeviceChoice&) = delete;

    // Installs the platform of the --device value ("auto" when empty).
    // False for an unknown name (a usage error for the caller to report).
    bool Choose(const std::string& name);

    // The virtual module when "virtual" was chosen, else null.
    quorvane::sim::VirtualModule* VirtualModule();

private:
    std::unique_ptr<quorvane::sim::VirtualMachine> machine_;
};

}  // namespace tool

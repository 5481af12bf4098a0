#include "device_option.h"

#include "platform/platform.h"
#include "sim/virtual_module.h"
#include "tool_io.h"

namespace tool {

DeviceChoice::DeviceChoice() = default;

DeviceChoice::~DeviceChoice() { quorvane::SetPlatform(nullptr); }

bool DeviceChoice::Take(std::vector<std::string>& args) {
    std::string name = "auto";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--device") continue;
        if (i + 1 == args.size()) {
            Error("--device needs a name: virtual or auto");
            return false;
        }
        name = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        break;
    }
    if (name == "auto") return true;
    if (name == "virtual") {
        machine_ = std::make_unique<quorvane::sim::VirtualMachine>();
        quorvane::SetPlatform(&machine_->platform);
        return true;
    }
    Error("unknown device '" + name + "' (virtual or auto)");
    return false;
}

quorvane::sim::VirtualModule* DeviceChoice::VirtualModule() { return machine_ ? &machine_->module : nullptr; }

}  // namespace tool

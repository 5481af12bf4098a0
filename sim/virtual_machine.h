// SPDX-License-Identifier: Apache-2.0
// A whole virtual machine with the module plugged in.
#pragma once

#include "sim/virtual_module.h"
#include "sim/virtual_platform.h"

namespace quorvane::sim {

// A ready machine for the tool and demos: C a fixed disk, D a CD-ROM that
// never answers, E an ordinary flash drive, F the module.
struct VirtualMachine {
    VirtualModule module;
    VirtualPlatform platform;
    VirtualMachine();
};

}  // namespace quorvane::sim

// SPDX-License-Identifier: Apache-2.0
// VirtualMachine: the drives of a ready machine.
#include "sim/virtual_machine.h"

namespace quorvane::sim {

VirtualMachine::VirtualMachine() {
    platform.AddFixedDisk('C');
    platform.AddSilentCdRom('D');
    platform.AddFlashDrive('E');
    platform.AddModule('F', module);
}

}  // namespace quorvane::sim

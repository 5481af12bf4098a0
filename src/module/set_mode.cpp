// SPDX-License-Identifier: Apache-2.0
#include "core/byte_order.h"
#include "module/module.h"

namespace quorvane {

// Sends the mode as two little-endian data bytes, so mode 1 travels as 01 00.
ModuleResult SetMode(uint16_t mode) {
    uint8_t data[2];
    WriteLe16(data, mode);
    return CommandResult(CMD_SET_MODE, data, sizeof data);
}

}  // namespace quorvane

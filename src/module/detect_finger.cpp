// SPDX-License-Identifier: Apache-2.0
#include "link/packet.h"
#include "module/module.h"

namespace quorvane {

// Runs the detect command and copies the reply's result byte into present, which keeps its old
// value on a link failure or a non-zero status.
ModuleResult DetectFinger(uint32_t& present) {
    if (!SimpleCommand(CMD_DETECT_FINGER)) return ModuleResult::LinkFailure();
    const uint8_t* reply = SharedPacketBuffer().bytes;
    if (const uint16_t status = PacketStatus(reply)) return ModuleResult::FromStatus(status);
    present = reply[kPacketResult];
    return ModuleResult::Done();
}

}  // namespace quorvane

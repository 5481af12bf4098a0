// SPDX-License-Identifier: Apache-2.0
// The information block: its length from the reply to command 4, the block
// itself from one data packet.
#include <cstring>

#include "core/byte_order.h"
#include "link/packet.h"
#include "module/module.h"

namespace quorvane {

ModuleResult ReadDeviceInfo(uint8_t* destination, int32_t capacity, int32_t* length) {
    if (!SimpleCommand(CMD_GET_INFO)) return ModuleResult::LinkFailure();
    const uint8_t* packet = SharedPacketBuffer().bytes;
    if (const uint16_t status = PacketStatus(packet)) return ModuleResult::FromStatus(status);
    const int32_t block = static_cast<int32_t>(ReadLe16(packet + kPacketResult));
    if (!ReceiveData(CMD_GET_INFO)) return ModuleResult::LinkFailure();
    if (const uint16_t status = PacketStatus(packet)) return ModuleResult::FromStatus(status);
    // Never copy more than the packet carried after its status word.
    const int32_t carried = static_cast<int32_t>(ReadLe16(packet + kPacketLength)) - 2;
    if (block > carried || block > capacity) return ModuleResult::LinkFailure();
    std::memcpy(destination, packet + kPacketResult, static_cast<size_t>(block));
    if (length) *length = block;
    return ModuleResult::Done();
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The virtual module over a serial line: commands gathered from the bytes the
// host writes, the answers' bytes handed out as the host reads.
#include <cstring>

#include "sim/module_protocol.h"
#include "sim/virtual_module.h"

namespace quorvane::sim {

using namespace protocol;

uint32_t VirtualModule::Receive(const uint8_t* data, uint32_t length) {
    input_.insert(input_.end(), data, data + length);
    while (input_.size() >= kPacket) {
        uint8_t command[kPacket];
        std::memcpy(command, input_.data(), kPacket);
        input_.erase(input_.begin(), input_.begin() + kPacket);
        OnCommand(command, Transport::Serial);
    }
    return length;
}

uint32_t VirtualModule::Send(uint8_t* out, uint32_t length) {
    uint32_t n = 0;
    for (; n < length && !output_.empty(); ++n) {
        out[n] = output_.front();
        output_.pop_front();
    }
    return n;
}

void VirtualModule::Purge() {
    input_.clear();
    output_.clear();
}

}  // namespace quorvane::sim

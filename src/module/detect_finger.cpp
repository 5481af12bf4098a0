#include "link/packet.h"
#include "module/module.h"

namespace quorvane {

int32_t DetectFinger(uint32_t& present) {
    if (!SimpleCommand(CMD_DETECT_FINGER)) return LINK_FAILURE;
    const uint8_t* reply = SharedPacketBuffer().bytes;
    if (const uint16_t status = PacketStatus(reply)) return status;
    present = reply[kPacketResult];
    return 0;
}

}  // namespace quorvane

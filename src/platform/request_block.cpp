// SPDX-License-Identifier: Apache-2.0
#include "platform/request_block.h"

#include <cstring>

#include "core/byte_order.h"

namespace quorvane {

// Lays a SCSI request out as a block of bytes and reads the outcome back from it. Multi-byte
// fields are written in little-endian order at fixed offsets, so the host's padding and byte order
// play no part. The transfer length serves both ways: the size asked for going in, the count moved
// coming back.
void BuildRequestBlock(uint8_t (&block)[kRequestBlockSize], const ScsiRequest& request, uint32_t dataAddress) {
    std::memset(block, 0, sizeof block);
    WriteLe16(block + kRbHeaderLength, kRbHeaderSize);
    block[kRbScsiStatus] = 0;
    block[kRbPathId] = 0;
    block[kRbTargetId] = 1;
    block[kRbLun] = 0;
    block[kRbCdbLength] = 6;
    block[kRbSenseLength] = 0;
    block[kRbDataIn] = static_cast<uint8_t>(request.direction);
    WriteLe32(block + kRbTransferLength, request.length);
    WriteLe32(block + kRbTimeout, request.timeoutSeconds);
    WriteLe32(block + kRbDataBuffer, dataAddress);
    // The sense area fills the block's last 32 bytes, from 48 to 80.
    WriteLe32(block + kRbSenseOffset, 48);
    std::memcpy(block + kRbCdb, request.cdb, sizeof request.cdb);
}

void ReadRequestBlockResult(const uint8_t (&block)[kRequestBlockSize], ScsiRequest& request) {
    request.scsiStatus = block[kRbScsiStatus];
    request.transferred = ReadLe32(block + kRbTransferLength);
}

}  // namespace quorvane

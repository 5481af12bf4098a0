// SPDX-License-Identifier: Apache-2.0
// The 80-byte request block of the Windows direct SCSI pass-through (the
// 32-bit SCSI_PASS_THROUGH_DIRECT header followed by its sense area), built
// byte by byte. It is plain data, so it is built and tested on every system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace quorvane {

inline constexpr size_t kRequestBlockSize = 80;
inline constexpr uint32_t kIoctlScsiPassThroughDirect = 0x4D014;

// Field offsets.
inline constexpr size_t kRbHeaderLength = 0;     // 2 bytes, 44
inline constexpr size_t kRbScsiStatus = 2;
inline constexpr size_t kRbPathId = 3;
inline constexpr size_t kRbTargetId = 4;
inline constexpr size_t kRbLun = 5;
inline constexpr size_t kRbCdbLength = 6;
inline constexpr size_t kRbSenseLength = 7;
inline constexpr size_t kRbDataIn = 8;
inline constexpr size_t kRbTransferLength = 12;  // 4 bytes
inline constexpr size_t kRbTimeout = 16;         // 4 bytes, seconds
inline constexpr size_t kRbDataBuffer = 20;      // 4 bytes, the data address
inline constexpr size_t kRbSenseOffset = 24;     // 4 bytes, 48
inline constexpr size_t kRbCdb = 28;             // 16 bytes
inline constexpr uint32_t kRbHeaderSize = 44;

// Zeroes the block and fills it for the request; dataAddress is the 32-bit
// address of request.data.
void BuildRequestBlock(uint8_t (&block)[kRequestBlockSize], const ScsiRequest& request, uint32_t dataAddress);

// Copies the returned SCSI status and transfer count into the request.
void ReadRequestBlockResult(const uint8_t (&block)[kRequestBlockSize], ScsiRequest& request);

}  // namespace quorvane

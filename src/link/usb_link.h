// SPDX-License-Identifier: Apache-2.0
// The packet exchange over the USB storage transport: vendor SCSI commands
// (operation code 0xEF) through the raw drive, polling for replies that the
// module cannot push.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quorvane {

// What a module that has nothing ready answers a read with.
inline constexpr uint8_t NoReplyFiller = 0xAF;

inline constexpr uint8_t kVendorOperation = 0xEF;
inline constexpr uint8_t kFunctionSendCommand = 0x11;
inline constexpr uint8_t kFunctionPollResponse = 0x12;
inline constexpr uint8_t kFunctionDataHead = 0x14;
inline constexpr uint8_t kFunctionDataBody = 0x15;
inline constexpr uint8_t kFunctionImageHalf = 0x17;

// Pass-through time-outs, seconds. The data head read carries 5000.
inline constexpr uint32_t kSendTimeoutSeconds = 5;
inline constexpr uint32_t kDataHeadTimeoutSeconds = 5000;
inline constexpr uint32_t kDataBodyTimeoutSeconds = 5;
inline constexpr uint32_t kImageTimeoutSeconds = 5;

// Pause after every reply poll and data head read, ms.
inline constexpr uint32_t kPollPauseMs = 40;

// One request. Succeeds only when the system call succeeds and the SCSI
// status is good; fails at once, with no system call, on a closed drive.
// length: bytes asked for; on return the bytes transferred.
bool PassThroughRequest(OsHandle drive, const uint8_t (&cdb)[6], uint8_t* data, uint32_t& length,
                        DataDirection direction, uint32_t timeoutSeconds);

// Writes the 26-byte command in the shared packet buffer.
bool SendCommandScsi(OsHandle drive);

// Polls until the reply is ready; true when an accepted reply for code is in
// the shared packet buffer. Gives up after the code's poll limit.
bool PollResponseScsi(OsHandle drive, uint16_t code);

// Reads one data packet for code into the shared packet buffer. The head is
// polled with the same limit as the reply.
bool ReceiveDataScsi(OsHandle drive, uint16_t code);

// Reads an image of count bytes into destination as two raw halves of
// count / 2 bytes (an odd last byte is not sent).
bool ReadImageScsi(OsHandle drive, uint8_t* destination, uint32_t count);

}  // namespace quorvane

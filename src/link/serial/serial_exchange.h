// SPDX-License-Identifier: Apache-2.0
// The packet exchange over the serial transport, on the library's CSerial
// (serial_port.h: no export reaches the serial stack).
#pragma once

#include <cstdint>

namespace quorvane {

inline constexpr uint32_t kSerialWriteTimeoutMs = 5000;
inline constexpr uint32_t kSerialDataTimeoutMs = 5000;

// The notice shown when a data packet cannot be read.
inline constexpr const char* kCheckConnectionText = "Please check connection with device";
inline constexpr const char* kCheckConnectionCaption = "Err";

// Sends the command in the shared packet buffer and reads its reply into it.
// True when an accepted reply for code, addressed to hostAddress, is there;
// replies addressed to other nodes are skipped.
bool SerialExchange(uint16_t code, uint8_t hostAddress);

// Reads exactly count bytes from the port; the time-out applies to each
// overlapped read round. The outcome is in Serial().lastError.
bool ReadSerialBytes(uint8_t* destination, uint32_t count, uint32_t timeoutMs);

// Reads one data packet for code into the shared packet buffer. A failed
// read shows the check-connection notice before failing.
bool ReceiveDataSerial(uint16_t code);

}  // namespace quorvane

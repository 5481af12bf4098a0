// SPDX-License-Identifier: Apache-2.0
// Module operations: the commands the library sends the fingerprint module
// and the operations built on them. Each returns a ModuleResult: done, the
// exchange failed, or the module's own non-zero status word.
#pragma once

#include <cstdint>

#include "link/commands.h"
#include "module/module_result.h"

namespace quorvane {

// Modes of CMD_SET_MODE: 0 right before a capture, 1 around the finger waits.
inline constexpr uint16_t kModeCapture = 0;
inline constexpr uint16_t kModeWait = 1;

// No limit on the destination (the caller's buffer size is unknown).
inline constexpr int32_t kUnknownCapacity = INT32_MAX;

// Image bytes of one serial data packet, and where they start in it.
inline constexpr int32_t kImageChunk = 512;
inline constexpr uint32_t kImageChunkOffset = 12;

// Builds the command with no data and runs the exchange on the active
// transport. True when an accepted reply is in the shared packet buffer.
bool SimpleCommand(uint16_t code);

// Builds the command with data and runs the exchange: the operation result.
ModuleResult CommandResult(uint16_t code, const uint8_t* data, uint32_t dataLength);

// Receives one data packet for code on the active transport.
bool ReceiveData(uint16_t code);

// Asks whether a finger lies on the sensor: present = reply byte 10 as it
// came (1 finger, 0 none).
ModuleResult DetectFinger(uint32_t& present);

// Takes an image and holds it on the module for the upload.
ModuleResult CaptureImage();

// Switches the module's mode.
ModuleResult SetMode(uint16_t mode);

// Fetches the captured image into destination, which holds capacity bytes.
// width and height are written only on success. A size whose pixel count
// overflows 32 bits or exceeds capacity is refused before any pixel is
// written (a link failure).
ModuleResult UploadImage(uint8_t* destination, int32_t capacity, int32_t& width, int32_t& height);

// Reads the information block into destination, which holds capacity bytes.
// length (when given) receives the block's length on success. A block
// longer than its data packet carries, or than capacity, is refused
// (a link failure) and nothing is written.
ModuleResult ReadDeviceInfo(uint8_t* destination, int32_t capacity, int32_t* length);

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The module's command codes (bytes 4-5 of a command packet). Names and
// values are the module's protocol: the module answers only these.
#pragma once

#include <cstdint>

namespace quorvane {

inline constexpr uint16_t CMD_PROBE = 1;
inline constexpr uint16_t CMD_GET_INFO = 4;
inline constexpr uint16_t CMD_CAPTURE = 32;
inline constexpr uint16_t CMD_DETECT_FINGER = 33;
inline constexpr uint16_t CMD_UPLOAD_IMAGE = 34;
inline constexpr uint16_t CMD_SET_MODE = 36;
inline constexpr uint16_t CMD_LONG_OPERATION = 37;

}  // namespace quorvane

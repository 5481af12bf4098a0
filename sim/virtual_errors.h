// SPDX-License-Identifier: Apache-2.0
// The system error numbers the virtual platform's serial ports answer with.
#pragma once

#include <cstdint>

namespace quorvane::sim {

inline constexpr uint32_t kErrorInvalidHandle = 6;

}  // namespace quorvane::sim

// SPDX-License-Identifier: Apache-2.0
// The two process-wide library settings, with their load-time defaults.
#pragma once

#include <cstdint>

#include "quorvane/quorvane.h"

namespace quorvane {

struct LibrarySettings {
    int32_t fingerWaitSeconds = 5;       // Quorvane_SetTimeout, 1..60
    MessageHandler handler = nullptr;    // Quorvane_InstallMessageHandler
};

// The settings in use (kept with all the library's state, src/api/library_state.cpp).
LibrarySettings& Settings();

inline constexpr int32_t kMinTimeoutSeconds = 1;
inline constexpr int32_t kMaxTimeoutSeconds = 60;

}  // namespace quorvane

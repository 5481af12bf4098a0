// SPDX-License-Identifier: Apache-2.0
#include "link/notify.h"

namespace quorvane {

// Reads the window once, so the null test and the send use one handle.
void NotifyLink(uint32_t message) {
    if (const OsHandle window = NotifyWindow(); window != kNullHandle)
        CurrentPlatform().SendNotification(window, message, 0, 0);
}

}  // namespace quorvane

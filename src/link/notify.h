// SPDX-License-Identifier: Apache-2.0
// Notification hooks: window messages the link sends around each packet and
// during the serial image train. They go to windows that nothing in the
// library sets (NotifyWindow() here, the progress window of CCommunication),
// so by default no message is sent; a host program that wants them sets the
// window through these internal interfaces and receives them through
// Platform::SendNotification.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quorvane {

inline constexpr uint32_t kUserMessageBase = 0x0400;
inline constexpr uint32_t kNotifyCommandWrite = kUserMessageBase + 10;  // before each command is written
inline constexpr uint32_t kNotifyPacketRead = kUserMessageBase + 11;    // after each packet is read
inline constexpr uint32_t kNotifyProgress = kUserMessageBase + 12;      // serial image train: percent, 1

// The window of the two packet messages; null (unset) in the library. Kept
// with all the library's state (src/api/library_state.cpp).
OsHandle NotifyWindow();
void SetNotifyWindow(OsHandle window);

// Sends message with zero parameters to NotifyWindow(), when it is set.
void NotifyLink(uint32_t message);

}  // namespace quorvane

#include "link/notify.h"

namespace quorvane {

OsHandle& NotifyWindow() {
    static OsHandle window = kNullHandle;
    return window;
}

void NotifyLink(uint32_t message) {
    if (NotifyWindow() != kNullHandle) CurrentPlatform().SendNotification(NotifyWindow(), message, 0, 0);
}

}  // namespace quorvane

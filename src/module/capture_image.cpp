// SPDX-License-Identifier: Apache-2.0
#include "module/module.h"

namespace quorvane {

// Sends the capture command with one zero data byte and returns its outcome.
ModuleResult CaptureImage() {
    const uint8_t data[1] = {0};
    return CommandResult(CMD_CAPTURE, data, sizeof data);
}

}  // namespace quorvane

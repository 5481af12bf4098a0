// SPDX-License-Identifier: Apache-2.0
// Enrollment of one finger from the module, as `quorvane enroll` and
// `quorvane gallery add --enroll` do it: the --device and --seed options and
// the progress a person at the sensor needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "device_option.h"

namespace tool {

// The --device and --seed options of the commands that enroll.
inline constexpr cli::Option kSeedOption{"seed", 0, "N",
                                         "with --device virtual: the synthetic finger's set (default 1)"};

struct EnrollOptions {
    DeviceChoice device;
    bool seedGiven = false;
    uint64_t seed = 1;

    // Reads --device and --seed; false after a usage message (exit 2).
    bool From(const cli::Parsed& args);
};

// What an enrollment showed, for --json.
struct EnrollProgress {
    int32_t attempts = 0;
    std::vector<std::pair<int32_t, int32_t>> images;  // width, height of each image received
};

// Enrolls one finger into templ (512 bytes), printing the progress to
// Messages(). False, with a message, when no module is found or enrollment
// fails.
bool EnrollFinger(EnrollOptions& options, uint8_t* templ, EnrollProgress* progress = nullptr);

}  // namespace tool

// Enrollment of one finger from the module, as `quorvane enroll` and
// `quorvane gallery add --enroll` do it: the --device and --seed options and
// the progress a person at the sensor needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_option.h"

namespace tool {

struct EnrollOptions {
    DeviceChoice device;
    bool seedGiven = false;
    uint64_t seed = 1;

    // Takes "--device NAME" and "--seed N" out of args. False, with a
    // message, for a bad value.
    bool Take(std::vector<std::string>& args);
};

// Enrolls one finger into templ (512 bytes), printing the progress. False,
// with a message, when no module is found or enrollment fails.
bool EnrollFinger(EnrollOptions& options, uint8_t* templ);

}  // namespace tool

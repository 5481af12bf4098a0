// SPDX-License-Identifier: Apache-2.0
// The enrollment driver behind Quorvane_FpEnroll: up to four attempts of
// placing the finger, capturing, uploading and extracting a feature record,
// until three records exist; those are consolidated into one 512-byte finger
// template. Progress goes to the installed message handler; the finger waits
// are measured with the platform's performance counter against the
// finger-wait timeout.
#pragma once

#include <cstdint>

#include "core/work_area.h"
#include "quorvane/quorvane.h"

namespace quorvane {

inline constexpr int32_t kEnrollAttempts = 4;  // attempts of one enrollment
inline constexpr int32_t kEnrollRecords = 3;   // records consolidated into the template

// The buffers it works in are part of the library's state (EnrollmentBuffers,
// library_state.h).

// How an enrollment ended; Quorvane_FpEnroll reports each as its StatusCode.
enum class [[nodiscard]] EnrollOutcome : uint8_t {
    kEnrolled,     // the template is written
    kDeviceError,  // an exchange with the module failed
    kTimedOut,     // the finger was not placed or lifted in time
    kFailed,       // four attempts gave no three records, or they did not consolidate
    kNoBuffer,     // templateOut is null
};

// Enrolls one finger into templateOut (512 bytes), working in work.
// templateOut is written only on kEnrolled. The module is put back in mode 1
// on every way out.
EnrollOutcome EnrollFinger(WorkArea& work, uint8_t* templateOut);

}  // namespace quorvane

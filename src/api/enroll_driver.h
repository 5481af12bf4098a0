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

inline constexpr int32_t kEnrollAttempts = 4;        // attempts of one enrollment
inline constexpr int32_t kEnrollRecords = 3;         // records consolidated into the template
inline constexpr int32_t kEnrollImageBufferSize = 59148;  // 212 x 279, the largest image enrollment takes
inline constexpr int32_t kResampleSourceSize = 30400;     // 152 x 200, the sensor image

// The library-wide buffers of enrollment. They keep their last contents
// after an enrollment returns.
//   AttemptCounter      the attempt in progress, 1..4 (5 once four attempts
//                       ran out); EVENT_ATTEMPT passes its address
//   EnrollImageBuffer   uploads land here; ResampleImage writes here
//   ResampleSource      a 152 x 200 image is copied here before resampling
//   the CapturedImageInfo that EVENT_IMAGE passes: the uploaded size and
//   the address of EnrollImageBuffer
int32_t& AttemptCounter();
uint8_t* EnrollImageBuffer();
uint8_t* ResampleSource();
CapturedImageInfo& CapturedImagePayload();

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

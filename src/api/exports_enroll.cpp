// SPDX-License-Identifier: Apache-2.0
// Enrollment of one finger from three impressions.
#include "api/enroll_driver.h"
#include "api/library_lock.h"
#include "core/work_area.h"
#include "quorvane/quorvane.h"

namespace {

StatusCode StatusOf(quorvane::EnrollOutcome outcome) {
    switch (outcome) {
        case quorvane::EnrollOutcome::kEnrolled: return STATUS_OK;
        case quorvane::EnrollOutcome::kDeviceError: return STATUS_DEVICE_ERROR;
        case quorvane::EnrollOutcome::kTimedOut: return STATUS_TIMEOUT;
        case quorvane::EnrollOutcome::kFailed: return STATUS_ENROLL_FAILED;
        case quorvane::EnrollOutcome::kNoBuffer: return STATUS_INVALID_PARAM;
    }
    return STATUS_ENROLL_FAILED;
}

}  // namespace

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_FpEnroll(uint8_t* template_out) {
    // The message handler runs with the lock held and may call the exports.
    const quorvane::LibraryLock lock;
    return StatusOf(quorvane::EnrollFinger(quorvane::SharedWorkArea(), template_out));
}

}  // extern "C"

// Enrollment of one finger from three impressions.
#include "api/enroll_driver.h"
#include "core/work_area.h"
#include "quorvane/quorvane.h"

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_FpEnroll(uint8_t* template_out) {
    return quorvane::EnrollFinger(quorvane::SharedWorkArea(), template_out);
}

}  // extern "C"

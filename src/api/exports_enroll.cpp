// Enrollment of one finger from three impressions.
#include "quorvane/quorvane.h"

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_FpEnroll(uint8_t* template_out) {
    if (!template_out) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

}  // extern "C"

// Exports that drive the module: open, close, finger detection, capture, information.
#include "quorvane/quorvane.h"

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_OpenDevice(void) { return STATUS_DEVICE_ERROR; }

QUORVANE_API int32_t QUORVANE_CALL Quorvane_CloseDevice(void) { return STATUS_OK; }

QUORVANE_API int32_t QUORVANE_CALL Quorvane_DetectFinger(int32_t* present) {
    if (!present) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_CaptureImage(uint8_t* image, int32_t* width, int32_t* height) {
    if (!image || !width || !height) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetDeviceInfo(uint8_t* info) {
    if (!info) return STATUS_INVALID_PARAM;
    return STATUS_DEVICE_ERROR;
}

}  // extern "C"

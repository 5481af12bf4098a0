/*
 * Quorvane SDK: companions of the device exports that take the size of the
 * caller's buffer. They are part of the static library (quorvane_internal)
 * for the tool and for programs that link it; the shared library exports
 * only the twelve functions of quorvane.h.
 */
#ifndef QUORVANE_QUORVANE_EXT_H
#define QUORVANE_QUORVANE_EXT_H

#include "quorvane/quorvane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Quorvane_CaptureImage with the size of image in bytes. An image the module
   announces larger than capacity is STATUS_DEVICE_ERROR before any pixel is
   written. A negative capacity is STATUS_INVALID_PARAM. */
int32_t QUORVANE_CALL Quorvane_CaptureImageEx(uint8_t* image, int32_t capacity, int32_t* width, int32_t* height);

/* Quorvane_GetDeviceInfo with the size of info in bytes; *length receives the
   length of the block on STATUS_OK. A block larger than capacity is
   STATUS_DEVICE_ERROR and nothing is written. */
int32_t QUORVANE_CALL Quorvane_GetDeviceInfoEx(uint8_t* info, int32_t capacity, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_QUORVANE_EXT_H */

// SPDX-License-Identifier: Apache-2.0
// Exports that drive the module: open, close, finger detection, capture,
// information; and their companions with buffer sizes (quorvane_ext.h).
// Each holds the library lock while it uses the link and the packet buffer.
#include "api/library_lock.h"
#include "api/virtual_device.h"
#include "link/communication.h"
#include "module/module.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"

using namespace quorvane;

namespace {

// The module address the exports open with.
constexpr uint8_t kModuleAddress = 0;

// One lock spans capture and upload, so another export under the lock can't replace the image in
// between. The size goes into locals first: the caller's width and height change only on success.
StatusCode Capture(uint8_t* image, int32_t capacity, int32_t* width, int32_t* height) {
    const LibraryLock lock;
    if (!CaptureImage().Ok()) return STATUS_DEVICE_ERROR;
    int32_t w = 0, h = 0;
    if (!UploadImage(image, capacity, w, h).Ok()) return STATUS_DEVICE_ERROR;
    *width = w;
    *height = h;
    return STATUS_OK;
}

}  // namespace

extern "C" {

QUORVANE_API int32_t QUORVANE_CALL Quorvane_OpenDevice(void) {
    const LibraryLock lock;
    // The device has to be chosen before the link is opened; if the choice fails, no opening is
    // tried. Both failures look the same to the caller.
    if (ChooseDeviceFromEnvironment() != STATUS_OK) return STATUS_DEVICE_ERROR;
    return OpenLink(kModuleAddress) ? STATUS_OK : STATUS_DEVICE_ERROR;
}

// Reports success whatever the state of the link, as CloseLink's outcome is not examined.
QUORVANE_API int32_t QUORVANE_CALL Quorvane_CloseDevice(void) {
    const LibraryLock lock;
    CloseLink();
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_DetectFinger(int32_t* present) {
    if (!present) return STATUS_INVALID_PARAM;
    // Received in a local, so the caller's value is untouched when the exchange fails. The
    // argument check above needs no lock and does not wait for one.
    uint32_t presence = 0;
    const LibraryLock lock;
    if (!DetectFinger(presence).Ok()) return STATUS_DEVICE_ERROR;
    *present = static_cast<int32_t>(presence);
    return STATUS_OK;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_CaptureImage(uint8_t* image, int32_t* width, int32_t* height) {
    if (!image || !width || !height) return STATUS_INVALID_PARAM;
    // The caller states no buffer size here, so it must itself provide room for the whole image;
    // Quorvane_CaptureImageEx takes the size.
    return Capture(image, kUnknownCapacity, width, height);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetDeviceInfo(uint8_t* info) {
    if (!info) return STATUS_INVALID_PARAM;
    const LibraryLock lock;
    // The null last argument means that the block's length is not reported;
    // Quorvane_GetDeviceInfoEx returns it.
    return ReadDeviceInfo(info, kUnknownCapacity, nullptr).Ok() ? STATUS_OK : STATUS_DEVICE_ERROR;
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_CaptureImageEx(uint8_t* image, int32_t capacity, int32_t* width,
                                                          int32_t* height) {
    // Only a negative capacity is refused here. Zero passes, and whether the image fits is left to
    // UploadImage, whose refusal comes back as a device error.
    if (!image || !width || !height || capacity < 0) return STATUS_INVALID_PARAM;
    return Capture(image, capacity, width, height);
}

QUORVANE_API int32_t QUORVANE_CALL Quorvane_GetDeviceInfoEx(uint8_t* info, int32_t capacity, int32_t* length) {
    if (!info || !length || capacity < 0) return STATUS_INVALID_PARAM;
    int32_t block = 0;
    const LibraryLock lock;
    // The length reaches the caller only after a successful read; on failure block is discarded
    // and length keeps its old value.
    if (!ReadDeviceInfo(info, capacity, &block).Ok()) return STATUS_DEVICE_ERROR;
    *length = block;
    return STATUS_OK;
}

}  // extern "C"

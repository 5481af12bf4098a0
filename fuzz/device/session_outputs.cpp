// SPDX-License-Identifier: Apache-2.0
// The session's checks of detection, the two captures and the two
// information reads: documented statuses, outputs as the module announced
// them, nothing written past them, nothing at all on failure.
#include "link/packet.h"
#include "quorvane/quorvane_ext.h"
#include "session.h"

namespace quorvane::fuzzing {

// Mixes edge cases with arbitrary sizes: case 0 gives -1 down to -256, case 2 exactly one 152 x
// 200 image, case 4 0 to 255, and the default an even number up to 131070.
int32_t Capacity(ByteStream& s) {
    switch (s.Byte() % 6) {
        case 0: return -1 - s.Byte();
        case 1: return 0;
        case 2: return 30400;
        case 3: return 59148;
        case 4: return s.Byte();
        default: return s.U16() * 2;
    }
}

void Session::Detect() {
    Out present;
    const int32_t status = Quorvane_DetectFinger(present.get());
    Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
    // The value is compared with the module's last reply only while viewKnown holds; otherwise
    // success is accepted with whatever value was returned. On failure the output must still hold
    // its initial marker.
    if (status == STATUS_OK)
        Check(!module_.viewKnown || *present == module_.lastReply[kPacketResult]);
    else
        Check(*present == kUnset);
}

// This export takes no capacity, so the size it may fill is given to the module as plainImageLimit
// for the length of the call and set back to 0 afterwards.
void Session::CapturePlain() {
    Buffer image(kPlainImage);
    Out w, h;
    module_.imageBuffer = image.bytes.get();
    module_.imageCapacity = image.size;
    module_.plainImageLimit = kPlainImage;
    module_.announcedPixels = -1;
    const int32_t status = Quorvane_CaptureImage(image.bytes.get(), w.get(), h.get());
    module_.imageBuffer = nullptr;
    module_.plainImageLimit = 0;
    Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
    CheckImage(status, image, w, h);
}

void Session::CaptureEx(int32_t capacity) {
    // A negative capacity gets an empty buffer, while the call below still receives the negative
    // number itself.
    Buffer image(capacity > 0 ? static_cast<size_t>(capacity) : 0);
    Out w, h;
    module_.imageBuffer = image.bytes.get();
    module_.imageCapacity = image.size;
    // Clears what an earlier capture announced. If this call announces nothing, -1 exceeds no
    // capacity and the refusal check below is skipped.
    module_.announcedPixels = -1;
    const int32_t status = Quorvane_CaptureImageEx(image.bytes.get(), capacity, w.get(), h.get());
    module_.imageBuffer = nullptr;
    // This is the one case where STATUS_INVALID_PARAM is expected, so it returns before the
    // general status check. A capacity of 0 goes on and must end in STATUS_OK or
    // STATUS_DEVICE_ERROR.
    if (capacity < 0) {
        Check(status == STATUS_INVALID_PARAM && image.UntouchedFrom(0));
        return;
    }
    Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
    // An image larger than the buffer is refused before any pixel is written.
    if (module_.viewKnown && module_.announcedPixels > capacity) Check(status == STATUS_DEVICE_ERROR && image.UntouchedFrom(0));
    CheckImage(status, image, w, h);
}

// Shared by both captures. On failure neither dimension may have been written; on success the
// pixel count follows from the returned sides, so for 152 x 200 every byte from 30400 on must keep
// its fill.
void Session::CheckImage(int32_t status, const Buffer& image, const Out& w, const Out& h) {
    if (status != STATUS_OK) {
        Check(*w == kUnset && *h == kUnset);
        return;
    }
    if (module_.viewKnown) Check(*w == module_.announcedWidth && *h == module_.announcedHeight);
    const size_t pixels = static_cast<size_t>(*w) * static_cast<size_t>(*h);
    Check(pixels <= image.size && image.UntouchedFrom(pixels));
}

// With no capacity argument and no length output, the announced length is the only measure of how
// much was written. Success therefore requires an announcement, and -1 marks that none has come
// yet.
void Session::InfoPlain() {
    Buffer info(65536);
    module_.announcedInfo = -1;
    const int32_t status = Quorvane_GetDeviceInfo(info.bytes.get());
    Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
    if (status == STATUS_OK)
        Check(!module_.viewKnown ||
              (module_.announcedInfo >= 0 && info.UntouchedFrom(static_cast<size_t>(module_.announcedInfo))));
    else
        Check(info.UntouchedFrom(0));
}

void Session::InfoEx(int32_t capacity) {
    Buffer info(capacity > 0 ? static_cast<size_t>(capacity) : 0);
    Out length;
    module_.announcedInfo = -1;
    const int32_t status = Quorvane_GetDeviceInfoEx(info.bytes.get(), capacity, length.get());
    if (capacity < 0) {
        Check(status == STATUS_INVALID_PARAM && *length == kUnset && info.UntouchedFrom(0));
        return;
    }
    Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR}));
    if (status == STATUS_OK) {
        Check(!module_.viewKnown || *length == module_.announcedInfo);
        // The bounds hold even when viewKnown is false. With capacity 200 and length 64, bytes 64
        // to 199 must be untouched.
        Check(*length >= 0 && *length <= capacity);
        Check(info.UntouchedFrom(static_cast<size_t>(*length)));
    } else {
        Check(*length == kUnset && info.UntouchedFrom(0));
    }
}

}  // namespace quorvane::fuzzing

// SPDX-License-Identifier: Apache-2.0
// The session's enrollments (events as documented, a sound template or none)
// and the exports' refusal of null arguments before any traffic.
#include "api/enroll_driver.h"
#include "api/library_state.h"
#include "core/byte_order.h"
#include "core/feature_record.h"
#include "link/notify.h"
#include "quorvane/quorvane_ext.h"
#include "session.h"
#include "sim/image_sources.h"
#include "template/format/template_format.h"

namespace quorvane::fuzzing {

// Three sensor impressions of one synthetic finger, made once.
const std::vector<std::vector<uint8_t>>& Session::Impressions() {
    // The lambda runs on the first call alone, and later calls return the same vectors, so a
    // fuzzing process pays for the synthetic finger once and not for each input. Each image is 152
    // x 200 = 30400 bytes.
    static const std::vector<std::vector<uint8_t>> impressions = [] {
        sim::ImageSource source = sim::SyntheticFingerSource(sim::kDefaultFingerSeed);
        std::vector<std::vector<uint8_t>> out(3, std::vector<uint8_t>(152 * 200));
        for (auto& image : out) source(image.data(), 152, 200);
        return out;
    }();
    return impressions;
}

// The handler is a plain function with no context argument, so OnEvent and Enroll share their
// tally through this one static object.
Session::Events& Session::Seen() {
    static Events events;
    return events;
}

// Tallies each event and folds its validity into the sound flag. The flag is sticky: once an event
// breaks a rule, no later good one restores it, so Enroll needs to look only once, after the call.
void QUORVANE_CALL Session::OnEvent(int32_t event, const void* payload) {
    Events& seen = Seen();
    ++seen.count;
    switch (event) {
        case EVENT_ATTEMPT: {
            const int32_t attempt = *static_cast<const int32_t*>(payload);
            seen.sound = seen.sound && attempt >= 1 && attempt <= 4;
            break;
        }
        case EVENT_IMAGE: {
            const auto* image = static_cast<const CapturedImageInfo*>(payload);
            // The image must be the library's own enrollment buffer, not a copy. The signs are
            // tested before the product, since two negative sides would multiply to a positive
            // one, and the product is taken in 64 bits: 65536 x 65536 would not fit in 32.
            seen.sound = seen.sound && image->image == EnrollmentView().enrollImage && image->width >= 0 &&
                         image->height >= 0 &&
                         int64_t{image->width} * image->height <= kEnrollImageBufferSize;
            break;
        }
        case EVENT_PLACE_FINGER:
        case EVENT_LIFT_FINGER: seen.sound = seen.sound && payload == nullptr; break;
        default: seen.sound = false;
    }
}

void Session::Enroll() {
    // The remainder keeps the timeout between 1 and 5; a byte of 7 gives 1 + 2 = 3.
    Check(Quorvane_SetTimeout(1 + s_.Byte() % 5) == STATUS_OK);
    const bool handler = s_.Byte() & 1;
    Check(Quorvane_InstallMessageHandler(handler ? OnEvent : nullptr) == STATUS_OK);
    // The tally outlives a single enrollment, so it is reset before each one. The check after the
    // call relies on a fresh Events counting as sound, because without a handler nothing sets the
    // flag.
    Seen() = Events{};
    Buffer templ(512);
    module_.imageBuffer = EnrollmentView().enrollImage;
    module_.imageCapacity = kEnrollImageBufferSize;
    // Step runs this operation without Timed, so the virtual time is measured here against
    // enrollment's own limit.
    const int64_t start = machine_.now;
    const int32_t status = Quorvane_FpEnroll(templ.bytes.get());
    Check(machine_.now - start <= kMostEnrollMicroseconds);
    module_.imageBuffer = nullptr;
    Check(Quorvane_InstallMessageHandler(nullptr) == STATUS_OK);
    Check(IsOneOf(status, {STATUS_OK, STATUS_DEVICE_ERROR, STATUS_TIMEOUT, STATUS_ENROLL_FAILED}));
    // With no handler installed the count must stay zero, which also shows that a handler from an
    // earlier enrollment is no longer called.
    Check(Seen().sound && (handler || Seen().count == 0));
    if (status != STATUS_OK) {
        Check(templ.UntouchedFrom(0));
        return;
    }
    MinutiaList list;
    Check(Quorvane_GetQuality(templ.bytes.get()) > 0);  // a sound header and at least six minutiae
    Check(Succeeded(DecodeRecord(templ.bytes.get(), list, nullptr)));
    // The checksum is little-endian and fills the last two bytes, 510 and 511, of the 512-byte
    // template.
    Check(ReadLe16(templ.bytes.get() + 510) == TemplateChecksum(templ.bytes.get()));
}

// Null arguments are refused before any traffic.
void Session::NullArguments() {
    const int before = module_.commandsReceived;
    uint8_t byte = 0;
    int32_t value = 0;
    Check(Quorvane_DetectFinger(nullptr) == STATUS_INVALID_PARAM);
    Check(Quorvane_CaptureImage(nullptr, &value, &value) == STATUS_INVALID_PARAM);
    Check(Quorvane_CaptureImage(&byte, nullptr, &value) == STATUS_INVALID_PARAM);
    Check(Quorvane_CaptureImageEx(&byte, 1, &value, nullptr) == STATUS_INVALID_PARAM);
    Check(Quorvane_GetDeviceInfo(nullptr) == STATUS_INVALID_PARAM);
    Check(Quorvane_GetDeviceInfoEx(&byte, 1, nullptr) == STATUS_INVALID_PARAM);
    // The count is compared before the enrollment call below, because that one may send commands
    // even when it refuses its argument.
    Check(module_.commandsReceived == before);
    // Enrollment checks its argument first too, then puts the module in mode 1.
    Check(Quorvane_FpEnroll(nullptr) == STATUS_INVALID_PARAM);
}

}  // namespace quorvane::fuzzing

// SPDX-License-Identifier: Apache-2.0
// Quorvane_FpEnroll's driver: attempts, finger waits, capture, the image path
// into a record slot, and consolidation of three records.
#include "api/enroll_driver.h"

#include <cstring>

#include "api/library_state.h"
#include "api/settings.h"
#include "core/feature_record.h"
#include "extraction/extract_features.h"
#include "extraction/image_path.h"
#include "image/preprocess.h"
#include "module/module.h"
#include "platform/platform.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"

namespace quorvane {

namespace {

EnrollmentBuffers& Buffers() { return State().enrollment; }

// Calls the message handler installed at this moment, if any.
void Notify(int32_t event, const void* data) {
    if (const MessageHandler handler = Settings().handler) handler(event, data);
}

// Puts the module in a mode. A refused mode change shows in the command
// after it, so its own result is not looked at.
void ChangeMode(uint16_t mode) { static_cast<void>(SetMode(mode)); }

// How a wait for the finger or a capture ended: done, or the enrollment ends.
struct StepEnd {
    bool done;
    EnrollOutcome outcome;  // when not done
};
constexpr StepEnd kStepDone{true, EnrollOutcome::kEnrolled};
constexpr StepEnd Ends(EnrollOutcome outcome) { return {false, outcome}; }

// Waits until the module reports the wanted presence (1 finger on, 0 finger
// gone): mode 1, then detections with no pause, the wait's own start taken
// right after the mode. The timeout is read at every poll, so a change made
// meanwhile (by the message handler, on this thread: other threads wait for
// the enrollment to end) takes effect at once.
StepEnd WaitForPresence(uint32_t wanted, int64_t frequency) {
    ChangeMode(kModeWait);
    Platform& os = CurrentPlatform();
    const int64_t start = os.Counter();
    for (;;) {
        uint32_t present = 0;
        if (!DetectFinger(present).Ok()) return Ends(EnrollOutcome::kDeviceError);
        if (present == wanted) return kStepDone;
        const double elapsed = static_cast<double>(os.Counter() - start) / static_cast<double>(frequency);
        if (elapsed > static_cast<double>(Settings().fingerWaitSeconds)) return Ends(EnrollOutcome::kTimedOut);
    }
}

// Mode 0, capture, upload into the enrollment image buffer. An image larger than the
// buffer is refused by the upload before any pixel moves.
StepEnd CaptureIntoBuffer(int32_t& width, int32_t& height) {
    ChangeMode(kModeCapture);
    if (!CaptureImage().Ok()) return Ends(EnrollOutcome::kDeviceError);
    if (!UploadImage(Buffers().enrollImage, kEnrollImageBufferSize, width, height).Ok())
        return Ends(EnrollOutcome::kDeviceError);
    return kStepDone;
}

// Resamples a sensor image in the enrollment image buffer to the working size, copies
// the image to the start of work, preprocesses it and extracts its record.
// True when the record is in place; a size extraction refuses fails like any
// failed extraction.
bool ExtractImpression(WorkArea& work, int32_t width, int32_t height, uint8_t* record) {
    EnrollmentBuffers& buffers = Buffers();
    uint8_t* image = buffers.enrollImage;
    if (width == kSensorWidth && height == kSensorHeight) {
        std::memcpy(buffers.resampleSource, image, kResampleSourceSize);
        ResampleImage(buffers.resampleSource, image);
        width = kWorkingWidth;
        height = kWorkingHeight;
    }
    // The upload took at most kEnrollImageBufferSize bytes, so the copy stays
    // inside both buffers.
    std::memcpy(work.bytes, image, static_cast<size_t>(width) * static_cast<size_t>(height));
    PreprocessImage(work, width, height);
    return Succeeded(ExtractFeatures(work, width, height, record));
}

// Steps of one enrollment after the argument check; the caller sets mode 1
// after it whatever the outcome.
EnrollOutcome RunAttempts(WorkArea& work, uint8_t* templateOut) {
    uint8_t records[kEnrollRecords][kRecordSize] = {};
    uint8_t templ[FingerTemplate::kSize];
    int32_t count = 0;

    int32_t& attempt = Buffers().attemptCounter;
    attempt = 1;
    const int64_t frequency = CurrentPlatform().CounterFrequency();
    for (;;) {
        Notify(EVENT_ATTEMPT, &attempt);
        Notify(EVENT_PLACE_FINGER, nullptr);
        if (const StepEnd placed = WaitForPresence(1, frequency); !placed.done) return placed.outcome;

        int32_t width = 0, height = 0;
        if (const StepEnd captured = CaptureIntoBuffer(width, height); !captured.done) return captured.outcome;
        CapturedImageInfo& info = Buffers().capturedImage;
        info.width = width;
        info.height = height;
        info.image = Buffers().enrollImage;
        Notify(EVENT_IMAGE, &info);

        if (ExtractImpression(work, width, height, records[count])) ++count;
        if (count == kEnrollRecords) {
            if (!Succeeded(ConsolidateEnrollment(work, templ, records[0], records[1], records[2])))
                return EnrollOutcome::kFailed;
            std::memcpy(templateOut, templ, sizeof templ);
            return EnrollOutcome::kEnrolled;
        }

        Notify(EVENT_LIFT_FINGER, nullptr);
        if (const StepEnd lifted = WaitForPresence(0, frequency); !lifted.done) return lifted.outcome;
        if (++attempt > kEnrollAttempts) return EnrollOutcome::kFailed;
    }
}

}  // namespace

EnrollOutcome EnrollFinger(WorkArea& work, uint8_t* templateOut) {
    const EnrollOutcome outcome = templateOut == nullptr ? EnrollOutcome::kNoBuffer : RunAttempts(work, templateOut);
    ChangeMode(kModeWait);
    return outcome;
}

}  // namespace quorvane

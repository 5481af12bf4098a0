// SPDX-License-Identifier: Apache-2.0
// Enrollment of one finger from the module (quorvane enroll, quorvane gallery
// add --enroll). With --device virtual the virtual module on the virtual
// clock is touched by a synthetic finger: finger 1 of the set that
// quorvane_synth_tool --seed N writes (N = 1 by default); its captures are
// that finger's impressions 1, 2, 3, ... as the synthesis tool numbers them.
#include "enroll_finger.h"

#include <cstdio>
#include <string>

#include "quorvane/quorvane.h"
#include "sim/synth/synthetic_finger.h"
#include "sim/virtual_module.h"
#include "tool_io.h"

namespace tool {

namespace {

// The virtual person: places the finger after about half a second (12 polls
// of 40 ms) and keeps it there for about as long.
constexpr int32_t kTouchAbsentPolls = 12;
constexpr int32_t kTouchPresentPolls = 12;

const char* StatusName(int32_t status) {
    switch (status) {
        case STATUS_OK: return "STATUS_OK";
        case STATUS_DEVICE_ERROR: return "STATUS_DEVICE_ERROR (the module failed or did not answer)";
        case STATUS_TIMEOUT: return "STATUS_TIMEOUT (the finger was not placed or lifted in time)";
        case STATUS_ENROLL_FAILED: return "STATUS_ENROLL_FAILED (no three usable impressions, or they did not agree)";
        case STATUS_INVALID_PARAM: return "STATUS_INVALID_PARAM";
        default: return "unknown status";
    }
}

// The enrollment under way, for the message handler (which takes no context).
EnrollProgress* gProgress = nullptr;

void QUORVANE_CALL ShowProgress(int32_t event, const void* data) {
    std::FILE* out = Messages();
    switch (event) {
        case EVENT_ATTEMPT: {
            const int32_t attempt = *static_cast<const int32_t*>(data);
            if (gProgress) gProgress->attempts = attempt;
            std::fprintf(out, "attempt %d of 4\n", attempt);
            break;
        }
        case EVENT_PLACE_FINGER: std::fprintf(out, "place your finger on the sensor\n"); break;
        case EVENT_IMAGE: {
            const auto* info = static_cast<const CapturedImageInfo*>(data);
            if (gProgress) gProgress->images.emplace_back(info->width, info->height);
            std::fprintf(out, "image received: %d x %d\n", info->width, info->height);
            break;
        }
        case EVENT_LIFT_FINGER: std::fprintf(out, "lift your finger\n"); break;
        default: break;
    }
    std::fflush(out);
}

}  // namespace

bool EnrollOptions::From(const cli::Parsed& args) {
    unsigned long long value = 1;
    if (!args.Unsigned("seed", value)) return false;
    seed = value;
    seedGiven = args.Has("seed");
    if (!device.Choose(args.Value("device"))) {
        args.UsageError("unknown device '" + args.Value("device") + "' (virtual or auto)");
        return false;
    }
    if (seedGiven && !device.VirtualModule()) {
        args.UsageError("--seed chooses the synthetic finger of --device virtual");
        return false;
    }
    return true;
}

bool EnrollFinger(EnrollOptions& options, uint8_t* templ, EnrollProgress* progress) {
    if (quorvane::sim::VirtualModule* module = options.device.VirtualModule()) {
        module->source = quorvane::sim::SyntheticFingerSource(quorvane::synth::FingerSeed(options.seed, 1));
        module->finger = quorvane::sim::FingerScript::Touches(4, kTouchAbsentPolls, kTouchPresentPolls);
    }
    if (Quorvane_OpenDevice() != STATUS_OK) {
        Error("no module found");
        return false;
    }
    gProgress = progress;
    Quorvane_InstallMessageHandler(ShowProgress);
    const int32_t status = Quorvane_FpEnroll(templ);
    Quorvane_InstallMessageHandler(nullptr);
    gProgress = nullptr;
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        Error(std::string("enrollment failed: ") + StatusName(status));
        return false;
    }
    return true;
}

}  // namespace tool

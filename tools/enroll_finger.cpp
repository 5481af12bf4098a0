// Enrollment of one finger from the module (quorvane enroll, quorvane gallery
// add --enroll). With --device virtual the virtual module on the virtual
// clock is touched by a synthetic finger: finger 1 of the set that
// quorvane_synth_tool --seed N writes (N = 1 by default); its captures are
// that finger's impressions 1, 2, 3, ... as the synthesis tool numbers them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device_option.h"
#include "enroll_finger.h"
#include "quorvane/quorvane.h"
#include "sim/synth/synthetic_finger.h"
#include "sim/virtual_module.h"
#include "tool_io.h"

namespace {

// The virtual person: places the finger after about half a second (12 polls
// of 40 ms) and keeps it there for about as long.
constexpr int32_t kTouchAbsentPolls = 12;
constexpr int32_t kTouchPresentPolls = 12;

// Takes "--seed N" out of args. False, with a message, for a bad value.
bool TakeSeed(std::vector<std::string>& args, bool& given, uint64_t& seed) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--seed") continue;
        const char* text = i + 1 < args.size() ? args[i + 1].c_str() : "";
        char* end = nullptr;
        seed = std::strtoull(text, &end, 0);
        if (*text == '\0' || *text == '-' || *end != '\0') {
            tool::Error("--seed needs a non-negative number");
            return false;
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        given = true;
        return true;
    }
    return true;
}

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

void QUORVANE_CALL ShowProgress(int32_t event, const void* data) {
    switch (event) {
        case EVENT_ATTEMPT:
            std::printf("attempt %d of 4\n", *static_cast<const int32_t*>(data));
            break;
        case EVENT_PLACE_FINGER: std::printf("place your finger on the sensor\n"); break;
        case EVENT_IMAGE: {
            const auto* info = static_cast<const CapturedImageInfo*>(data);
            std::printf("image received: %d x %d\n", info->width, info->height);
            break;
        }
        case EVENT_LIFT_FINGER: std::printf("lift your finger\n"); break;
        default: break;
    }
    std::fflush(stdout);
}

}  // namespace

namespace tool {

bool EnrollOptions::Take(std::vector<std::string>& args) {
    if (!device.Take(args)) return false;
    return TakeSeed(args, seedGiven, seed);
}

bool EnrollFinger(EnrollOptions& options, uint8_t* templ) {
    if (quorvane::sim::VirtualModule* module = options.device.VirtualModule()) {
        module->source = quorvane::sim::SyntheticFingerSource(quorvane::synth::FingerSeed(options.seed, 1));
        module->finger = quorvane::sim::FingerScript::Touches(4, kTouchAbsentPolls, kTouchPresentPolls);
    } else if (options.seedGiven) {
        Error("--seed chooses the synthetic finger of --device virtual");
        return false;
    }
    if (Quorvane_OpenDevice() != STATUS_OK) {
        Error("no module found");
        return false;
    }
    Quorvane_InstallMessageHandler(ShowProgress);
    const int32_t status = Quorvane_FpEnroll(templ);
    Quorvane_InstallMessageHandler(nullptr);
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        Error(std::string("enrollment failed: ") + StatusName(status));
        return false;
    }
    return true;
}

}  // namespace tool

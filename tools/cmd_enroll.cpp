// quorvane enroll [--device virtual|auto] [--seed N] -o TEMPLATE
//
// Enrolls one finger into a 512-byte template, showing the progress a person
// at the sensor needs. With --device virtual the virtual module on the
// virtual clock is touched by a synthetic finger: finger 1 of the set that
// quorvane_synth_tool --seed N writes (N = 1 by default); its captures are
// that finger's impressions 1, 2, 3, ... as the synthesis tool numbers them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "device_option.h"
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

// The attempts and images of this enrollment, for --json.
int32_t gAttempts = 0;
std::vector<std::string> gImages;

void QUORVANE_CALL ShowProgress(int32_t event, const void* data) {
    std::FILE* out = Messages();
    switch (event) {
        case EVENT_ATTEMPT:
            gAttempts = *static_cast<const int32_t*>(data);
            std::fprintf(out, "attempt %d of 4\n", gAttempts);
            break;
        case EVENT_PLACE_FINGER: std::fprintf(out, "place your finger on the sensor\n"); break;
        case EVENT_IMAGE: {
            const auto* info = static_cast<const CapturedImageInfo*>(data);
            std::fprintf(out, "image received: %d x %d\n", info->width, info->height);
            gImages.push_back(cli::JsonObject().Int("width", info->width).Int("height", info->height).Inline());
            break;
        }
        case EVENT_LIFT_FINGER: std::fprintf(out, "lift your finger\n"); break;
        default: break;
    }
    std::fflush(out);
}

int Enroll(const cli::Parsed& args) {
    const std::string out = args.Value("output");
    if (out.empty()) return args.UsageError("no output file (-o TEMPLATE)");
    if (!args.operands().empty()) return args.UsageError("no operands expected");
    if (IsStandardStream(out) && args.Has("json")) return args.UsageError("-o - and --json both want standard output");
    unsigned long long seed = 1;
    if (!args.Unsigned("seed", seed)) return 2;
    DeviceChoice device;
    if (!device.Choose(args.Value("device")))
        return args.UsageError("unknown device '" + args.Value("device") + "' (virtual or auto)");
    if (quorvane::sim::VirtualModule* module = device.VirtualModule()) {
        module->source =
            quorvane::sim::SyntheticFingerSource(quorvane::synth::FingerSeed(seed, 1));
        module->finger = quorvane::sim::FingerScript::Touches(4, kTouchAbsentPolls, kTouchPresentPolls);
    } else if (args.Has("seed")) {
        return args.UsageError("--seed chooses the synthetic finger of --device virtual");
    }
    // The person at the sensor still sees the progress when standard output
    // carries the template or the JSON object.
    if (IsStandardStream(out) || args.Has("json")) SendMessagesToStandardError();

    if (Quorvane_OpenDevice() != STATUS_OK) {
        Error("no module found");
        return 1;
    }
    uint8_t templ[512];
    Quorvane_InstallMessageHandler(ShowProgress);
    const int32_t status = Quorvane_FpEnroll(templ);
    Quorvane_InstallMessageHandler(nullptr);
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        Error(std::string("enrollment failed: ") + StatusName(status));
        return 1;
    }
    if (!WriteFile(out, templ, sizeof templ)) return 1;
    if (args.Has("json")) {
        cli::JsonObject json;
        json.String("output", out).Int("quality", Quorvane_GetQuality(templ)).Int("minutiae", templ[3]);
        json.Int("attempts", gAttempts).Raw("images", cli::JsonArray(gImages));
        cli::PrintJson(json);
        return 0;
    }
    std::fprintf(Messages(), "enrolled: template quality %d -> %s\n", Quorvane_GetQuality(templ), out.c_str());
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"output", 'o', "TEMPLATE", "the 512-byte template to write (- standard output)", cli::Complete::kFile},
    kDeviceOption,
    {"seed", 0, "N", "with --device virtual: the synthetic finger's set (default 1)"},
    kJsonOption,
};

}  // namespace

const cli::Command kEnrollCommand = {
    "enroll",
    "enroll a finger into a template",
    "[--device NAME] [--seed N] [--json] -o TEMPLATE",
    "Shows each attempt (of 4), \"place your finger\", each image received and\n"
    "\"lift your finger\", then writes the 512-byte template and prints its\n"
    "quality. With --device virtual a synthetic finger touches the virtual\n"
    "module: finger 1 of the set quorvane_synth_tool --seed N writes.",
    kOptions,
    "quorvane enroll -o alice.tpl\n"
    "quorvane enroll --device virtual --seed 7 -o finger.tpl",
    Enroll,
    cli::Complete::kNone,
};

}  // namespace tool

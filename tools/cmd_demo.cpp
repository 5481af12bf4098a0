// SPDX-License-Identifier: Apache-2.0
// quorvane demo [--seed N]: the SDK's main job on the virtual module.
//
// A virtual machine with the virtual module on drive F: (its clock virtual,
// so the person's pace costs no time) is installed as `--device virtual`
// does. Synthetic finger 1 of the set quorvane_synth_tool --seed N writes is
// enrolled through the exports, showing the events of the message handler
// (its impressions 1-3). Then fresh impressions of the same finger (4-6) and
// impression 1 of fingers 2, 3 and 4 are captured through the exports, run through the image
// path into records and compared with the template at the five security
// levels by Quorvane_MatchTemplate. A probe record goes to the export in a
// 512-byte buffer: its record, zeros after it (matching reads the record
// part; the header is a valid one).
//
// Exit status 0 when the SDK worked: enrollment succeeded, every decision of
// the export agrees with the score, the enrolled finger was accepted at
// level 3 in most of its captures and no other finger was accepted at level 3
// or above.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/template_header.h"
#include "commands.h"
#include "core/feature_record.h"
#include "extraction/image_path.h"
#include "image/extraction_layout.h"
#include "match/matcher.h"
#include "platform/platform.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"
#include "sim/synth/synthetic_finger.h"
#include "sim/virtual_machine.h"
#include "tool_io.h"

namespace {

constexpr int kGenuineCaptures = 3;     // fresh impressions of the enrolled finger
constexpr int kOtherFingers = 3;        // fingers 2, 3, 4: one impression each
constexpr int32_t kTouchAbsentPolls = 12;   // the person: about half a second off the sensor
constexpr int32_t kTouchPresentPolls = 12;  // and as long on it
constexpr size_t kTemplateSize = 512;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Puts the OS platform back when the demo ends.
struct VirtualMachineInstalled {
    quorvane::sim::VirtualMachine machine;
    VirtualMachineInstalled() { quorvane::SetPlatform(&machine.platform); }
    ~VirtualMachineInstalled() { quorvane::SetPlatform(nullptr); }
    VirtualMachineInstalled(const VirtualMachineInstalled&) = delete;
    VirtualMachineInstalled& operator=(const VirtualMachineInstalled&) = delete;
};

const quorvane::sim::VirtualPlatform* gPlatform = nullptr;
int64_t gEnrollStart = 0;

double VirtualSeconds() {
    return gPlatform ? static_cast<double>(gPlatform->now - gEnrollStart) / 1e6 : 0.0;
}

void QUORVANE_CALL ShowEvent(int32_t event, const void* data) {
    std::printf("  [%5.2f s]  ", VirtualSeconds());
    switch (event) {
        case EVENT_ATTEMPT: std::printf("EVENT_ATTEMPT       attempt %d\n", *static_cast<const int32_t*>(data)); break;
        case EVENT_PLACE_FINGER: std::printf("EVENT_PLACE_FINGER  place the finger on the sensor\n"); break;
        case EVENT_IMAGE: {
            const auto* info = static_cast<const CapturedImageInfo*>(data);
            std::printf("EVENT_IMAGE         %d x %d image uploaded\n", info->width, info->height);
            break;
        }
        case EVENT_LIFT_FINGER: std::printf("EVENT_LIFT_FINGER   lift the finger\n"); break;
        default: std::printf("event %d\n", event); break;
    }
    std::fflush(stdout);
}

const char* StatusName(int32_t status) {
    switch (status) {
        case STATUS_OK: return "STATUS_OK";
        case STATUS_DEVICE_ERROR: return "STATUS_DEVICE_ERROR";
        case STATUS_TIMEOUT: return "STATUS_TIMEOUT";
        case STATUS_ENROLL_FAILED: return "STATUS_ENROLL_FAILED";
        case STATUS_INVALID_PARAM: return "STATUS_INVALID_PARAM";
        case STATUS_NOT_MATCHED: return "STATUS_NOT_MATCHED";
        default: return "unknown status";
    }
}

struct Probe {
    std::string label;
    bool genuine = false;
    int32_t minutiae = 0;
    int32_t score = 0;
    bool accepted[quorvane::kMaxLevel + 1] = {};
    double extractMs = 0.0, matchMs = 0.0;
};

int Demo(const cli::Parsed& args) {
    if (!args.operands().empty()) return args.UsageError("no operands expected");
    unsigned long long seed = 1;
    if (!args.Unsigned("seed", seed)) return 2;

    char version[64] = {};
    Quorvane_GetSDKVersion(version);
    std::printf("%s: demo on the virtual module, synthetic fingers of seed %llu\n\n", version,
                static_cast<unsigned long long>(seed));

    auto installed = std::make_unique<VirtualMachineInstalled>();
    quorvane::sim::VirtualModule& module = installed->machine.module;
    gPlatform = &installed->machine.platform;
    module.source = quorvane::sim::SyntheticFingerSource(quorvane::synth::FingerSeed(seed, 1));
    module.finger = quorvane::sim::FingerScript::Touches(4, kTouchAbsentPolls, kTouchPresentPolls);

    const int32_t open = Quorvane_OpenDevice();
    std::printf("Quorvane_OpenDevice: %s (drives C: to Z: scanned; the module answers on F:)\n", StatusName(open));
    if (open != STATUS_OK) {
        tool::Error("the virtual module was not found");
        return 1;
    }

    // Enrollment through the exports.
    std::printf("\nQuorvane_FpEnroll, finger 1, events from the message handler (virtual clock):\n");
    Quorvane_InstallMessageHandler(ShowEvent);
    uint8_t templ[kTemplateSize] = {};
    gEnrollStart = gPlatform->now;
    auto start = Clock::now();
    const int32_t enrolled = Quorvane_FpEnroll(templ);
    const double enrollMs = Ms(start);
    const double enrollVirtual = VirtualSeconds();
    Quorvane_InstallMessageHandler(nullptr);
    if (enrolled != STATUS_OK) {
        std::printf("  %s\n", StatusName(enrolled));
        Quorvane_CloseDevice();
        tool::Error(std::string("enrollment failed: ") + StatusName(enrolled));
        return 1;
    }
    std::printf("  %s: template of %d minutiae, quality %d; %.1f s of the person's time, %.0f ms on the "
                "host (growing the synthetic finger included)\n",
                StatusName(enrolled), templ[3], Quorvane_GetQuality(templ), enrollVirtual, enrollMs);

    // Verification of fresh captures.
    std::printf("\nfresh captures (Quorvane_CaptureImageEx, image path, Quorvane_MatchTemplate at each level):\n");
    std::printf("  %-24s %8s %6s ", "probe", "minutiae", "score");
    for (int32_t level = quorvane::kMinLevel; level <= quorvane::kMaxLevel; ++level)
        std::printf(" L%d:%d", level, quorvane::kLevelThreshold[level]);
    std::printf("  %8s %8s\n", "extract", "match");
    auto area = std::make_unique<quorvane::WorkArea>();
    std::vector<uint8_t> pixels(quorvane::kWorkingWidth * quorvane::kWorkingHeight);
    std::vector<Probe> probes;
    bool consistent = true;
    for (int k = 0; k < kGenuineCaptures + kOtherFingers; ++k) {
        Probe p;
        p.genuine = k < kGenuineCaptures;
        if (!p.genuine) {
            const uint64_t finger = static_cast<uint64_t>(k - kGenuineCaptures + 2);
            module.source = quorvane::sim::SyntheticFingerSource(quorvane::synth::FingerSeed(seed, finger));
            p.label = "finger " + std::to_string(finger) + ", impression 1";
        }
        module.finger = quorvane::sim::FingerScript::Always(1);
        int32_t present = 0;
        int32_t w = 0, h = 0;
        const int32_t detected = Quorvane_DetectFinger(&present);
        const int32_t captured = detected == STATUS_OK && present == 1
                                     ? Quorvane_CaptureImageEx(pixels.data(), static_cast<int32_t>(pixels.size()),
                                                               &w, &h)
                                     : STATUS_DEVICE_ERROR;
        module.finger = quorvane::sim::FingerScript::Always(0);
        // The enrolled finger's source goes on with its next impressions.
        if (p.genuine) p.label = "finger 1, impression " + std::to_string(module.captures);
        if (captured != STATUS_OK) {
            std::printf("  %-24s capture failed: %s\n", p.label.c_str(), StatusName(captured));
            consistent = false;
            continue;
        }
        uint8_t probe[kTemplateSize] = {};  // the record, then zeros
        start = Clock::now();
        const bool made = Succeeded(quorvane::PrepareAndExtract(*area, pixels.data(), w, h, probe));
        p.extractMs = Ms(start);
        if (!made) {
            std::printf("  %-24s no record (fewer than %d minutiae)\n", p.label.c_str(), quorvane::kMinRecordMinutiae);
            probes.push_back(p);
            continue;
        }
        p.minutiae = probe[3];
        start = Clock::now();
        quorvane::MatchRecords(*area, templ, probe, &p.score);
        p.matchMs = Ms(start);
        std::string decisions;
        for (int32_t level = quorvane::kMinLevel; level <= quorvane::kMaxLevel; ++level) {
            const int32_t r = Quorvane_MatchTemplate(templ, probe, level);
            p.accepted[level] = r == STATUS_OK;
            if ((r == STATUS_OK) != (p.score >= quorvane::kLevelThreshold[level]) ||
                (r != STATUS_OK && r != STATUS_NOT_MATCHED))
                consistent = false;
            decisions += p.accepted[level] ? "    yes" : "     no";
        }
        std::printf("  %-24s %8d %6d %s  %5.1f ms %5.2f ms\n", p.label.c_str(), p.minutiae, p.score,
                    decisions.c_str(), p.extractMs, p.matchMs);
        probes.push_back(p);
    }
    Quorvane_CloseDevice();

    int genuineAccepted = 0, impostorAccepted = 0, genuine = 0, impostor = 0;
    for (const Probe& p : probes) {
        (p.genuine ? genuine : impostor) += 1;
        if (p.genuine && p.accepted[3]) ++genuineAccepted;
        if (!p.genuine && p.accepted[3]) ++impostorAccepted;
    }
    const bool sensible = consistent && genuine == kGenuineCaptures && impostor == kOtherFingers &&
                          2 * genuineAccepted > genuine && impostorAccepted == 0;
    std::printf("\nat level 3 (score >= %d): finger 1 accepted %d of %d times, other fingers %d of %d\n",
                quorvane::kLevelThreshold[3], genuineAccepted, genuine, impostorAccepted, impostor);
    std::printf("%s\n", sensible ? "the SDK worked: enrolled, and the decisions are right"
                                 : "the decisions are not what they should be");
    return sensible ? 0 : 1;
}

constexpr cli::Option kOptions[] = {
    {"seed", 0, "N", "the set of synthetic fingers (quorvane_synth_tool --seed N; default 1)"},
};

}  // namespace

namespace tool {

const cli::Command kDemoCommand = {
    "demo",
    "run the SDK's whole job on the virtual module",
    "[--seed N]",
    "Enrolls synthetic finger 1 through the exports, showing the message\n"
    "handler's events, then matches fresh captures of it and of fingers 2-4\n"
    "at the five security levels and prints scores, decisions and timings.\n"
    "Exit status 0 when the SDK worked.",
    kOptions,
    "quorvane demo\n"
    "quorvane demo --seed 3",
    Demo,
    cli::Complete::kNone,
};

}  // namespace tool

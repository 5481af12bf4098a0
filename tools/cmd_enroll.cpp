// SPDX-License-Identifier: Apache-2.0
// quorvane enroll [--device virtual|auto] [--seed N] -o TEMPLATE
//
// Enrolls one finger into a 512-byte template, showing the progress a person
// at the sensor needs (see enroll_finger.h).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "enroll_finger.h"
#include "quorvane/quorvane.h"
#include "tool_io.h"

namespace tool {

namespace {

int Enroll(const cli::Parsed& args) {
    const std::string out = args.Value("output");
    if (out.empty()) return args.UsageError("no output file (-o TEMPLATE)");
    if (!args.operands().empty()) return args.UsageError("no operands expected");
    if (IsStandardStream(out) && args.Has("json")) return args.UsageError("-o - and --json both want standard output");
    EnrollOptions options;
    if (!options.From(args)) return 2;
    // The person at the sensor still sees the progress when standard output
    // carries the template or the JSON object.
    if (IsStandardStream(out) || args.Has("json")) SendMessagesToStandardError();
    uint8_t templ[512];
    EnrollProgress progress;
    if (!EnrollFinger(options, templ, &progress)) return 1;
    if (!WriteFile(out, templ, sizeof templ)) return 1;
    if (args.Has("json")) {
        std::vector<std::string> images;
        for (const auto& [w, h] : progress.images)
            images.push_back(cli::JsonObject().Int("width", w).Int("height", h).Inline());
        cli::JsonObject json;
        json.String("output", out).Int("quality", Quorvane_GetQuality(templ)).Int("minutiae", templ[3]);
        json.Int("attempts", progress.attempts).Raw("images", cli::JsonArray(images));
        cli::PrintJson(json);
        return 0;
    }
    std::fprintf(Messages(), "enrolled: template quality %d -> %s\n", Quorvane_GetQuality(templ), out.c_str());
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"output", 'o', "TEMPLATE", "the 512-byte template to write (- standard output)", cli::Complete::kFile},
    kDeviceOption,
    kSeedOption,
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

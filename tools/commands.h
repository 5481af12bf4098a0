// SPDX-License-Identifier: Apache-2.0
// The commands of the quorvane tool, one cli::Command each (its usage,
// options, help and run function), defined in cmd_NAME.cpp. quorvane.cpp
// lists them; the help, the man pages and the bash completion follow from
// these descriptions. A command's run function returns the process exit
// status: 0 on success, 1 when the operation failed (or for "no match" where
// a decision was asked for), 2 for a usage error.
#pragma once

#include <string>

#include "cli/options.h"

namespace tool {

extern const cli::Command kVersionCommand;
extern const cli::Command kDemoCommand;
extern const cli::Command kQualityCommand;
extern const cli::Command kTemplateCommand;
extern const cli::Command kCaptureCommand;
extern const cli::Command kInfoCommand;
extern const cli::Command kEnrollCommand;
extern const cli::Command kExtractCommand;
extern const cli::Command kDrawCommand;
extern const cli::Command kMatchCommand;
extern const cli::Command kRidgesCommand;
extern const cli::Command kEvalCommand;
extern const cli::Command kGalleryCommand;
extern const cli::Command kIdentifyCommand;

// What `quorvane --version` prints: the tool's version, the SDK version
// string and the build (OS, architecture, SIMD path).
std::string VersionText();

// Options several commands share.
inline constexpr cli::Option kJsonOption{
    "json", 0, nullptr, "print the result as one JSON object (messages stay on standard error)"};
inline constexpr cli::Option kDeviceOption{
    "device", 0, "NAME", "virtual: the built-in virtual module; auto (default): the machine's drives",
    cli::Complete::kWords, "virtual auto"};
inline constexpr cli::Option kJobsOption{"jobs", 0, "N", "threads to use (default: one per core)"};

}  // namespace tool

// SPDX-License-Identifier: Apache-2.0
// quorvane version: the SDK version string; with --json also the tool's
// version and the build.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "core/simd_dispatch.h"
#include "quorvane/quorvane.h"

#ifndef QUORVANE_TOOL_VERSION
// Fallback for a build that defines no version. A definition from the build has to be a quoted
// string, because VersionText appends it to a std::string.
#define QUORVANE_TOOL_VERSION "unknown"
#endif

namespace tool {

namespace {

#if defined(__linux__)
constexpr const char* kOs = "Linux";
#elif defined(_WIN32)
constexpr const char* kOs = "Windows";
#elif defined(__APPLE__)
constexpr const char* kOs = "macOS";
#else
constexpr const char* kOs = "unknown OS";
#endif

#if defined(__x86_64__) || defined(_M_X64)
// These macros describe the target of the build, not the processor it runs on: a 32-bit x86 build
// reports i386 even on a 64-bit machine.
constexpr const char* kArchitecture = "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr const char* kArchitecture = "i386";
#elif defined(__aarch64__)
constexpr const char* kArchitecture = "aarch64";
#elif defined(__arm__)
constexpr const char* kArchitecture = "arm";
#else
constexpr const char* kArchitecture = "unknown architecture";
#endif

// The SIMD path the steps run on in this process (core/simd_dispatch.h: the
// widest the build and the processor have, or the one QUORVANE_SIMD asks
// for), and the paths the build has.
std::string SimdPath() { return quorvane::SimdPathName(quorvane::ActiveSimdPath()); }

// The candidates are spelled out here, so a path added to SimdPath is not reported until it joins
// this list. The order of the list is the order of the output.
std::vector<std::string> BuiltSimdPaths() {
    std::vector<std::string> paths;
    for (const quorvane::SimdPath p : {quorvane::SimdPath::kPlain, quorvane::SimdPath::kSse2, quorvane::SimdPath::kAvx2})
        if (quorvane::SimdPathBuilt(p)) paths.emplace_back(quorvane::SimdPathName(p));
    return paths;
}

std::string SdkVersion() {
    // The call is given no length, so the version string and its terminator have to fit in these
    // 64 bytes.
    char buffer[64] = {};
    // Failure comes back as an empty string, which callers have to tell apart from a version
    // themselves.
    if (Quorvane_GetSDKVersion(buffer) != STATUS_OK) return {};
    return buffer;
}

int Version(const cli::Parsed& args) {
    if (!args.operands().empty()) return args.UsageError("no operands expected");
    const std::string sdk = SdkVersion();
    // Leaves before anything is printed, so a failed query puts no partial text or JSON on
    // standard output.
    if (sdk.empty()) return 1;
    if (!args.Has("json")) {
        std::printf("%s\n", sdk.c_str());
        return 0;
    }
    cli::JsonObject json;
    json.String("sdk", sdk).String("tool", QUORVANE_TOOL_VERSION).String("os", kOs);
    std::vector<std::string> built;
    // Each name is turned into a JSON string first, since the finished array goes into the object
    // through Raw.
    for (const std::string& p : BuiltSimdPaths()) built.push_back(cli::JsonString(p));
    json.String("architecture", kArchitecture).String("simd", SimdPath()).Raw("simd_built", cli::JsonArray(built));
    cli::PrintJson(json);
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"json", 0, nullptr, "also the tool's version and the build: OS, architecture, SIMD path"},
};

}  // namespace

// Unlike Version, this does not stop when the SDK query fails: the SDK line then ends after its
// label and the build line still follows.
std::string VersionText() {
    std::string built;
    // The separator goes before every name but the first, so two paths a and b give "a b" with no
    // stray space.
    for (const std::string& p : BuiltSimdPaths()) built += (built.empty() ? "" : " ") + p;
    return std::string("quorvane ") + QUORVANE_TOOL_VERSION + "\nSDK version string: " + SdkVersion() +
           "\nbuild: " + kOs + " " + kArchitecture + ", SIMD path " + SimdPath() + " (built: " + built + ")\n";
}

const cli::Command kVersionCommand = {
    "version",
    "print the SDK version string",
    "[--json]",
    "The string Quorvane_GetSDKVersion gives applications. `quorvane --version`\n"
    "prints it with the tool's version and the build.",
    kOptions,
    "quorvane version\n"
    "quorvane version --json",
    Version,
    cli::Complete::kNone,
};

}  // namespace tool

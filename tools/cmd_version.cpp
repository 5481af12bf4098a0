// quorvane version: the SDK version string; with --json also the tool's
// version and the build.
#include <cstdio>
#include <string>

#include "cli/json.h"
#include "commands.h"
#include "core/simd.h"
#include "quorvane/quorvane.h"

#ifndef QUORVANE_TOOL_VERSION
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

// The form of the steps that have two (core/simd.h): the library and the tool
// are built with the same flags.
#if QUORVANE_SSE2
constexpr const char* kSimd = "SSE2";
#else
constexpr const char* kSimd = "none";
#endif

std::string SdkVersion() {
    char buffer[64] = {};
    if (Quorvane_GetSDKVersion(buffer) != STATUS_OK) return {};
    return buffer;
}

int Version(const cli::Parsed& args) {
    if (!args.operands().empty()) return args.UsageError("no operands expected");
    const std::string sdk = SdkVersion();
    if (sdk.empty()) return 1;
    if (!args.Has("json")) {
        std::printf("%s\n", sdk.c_str());
        return 0;
    }
    cli::JsonObject json;
    json.String("sdk", sdk).String("tool", QUORVANE_TOOL_VERSION).String("os", kOs);
    json.String("architecture", kArchitecture).String("simd", kSimd);
    cli::PrintJson(json);
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"json", 0, nullptr, "also the tool's version and the build: OS, architecture, SIMD path"},
};

}  // namespace

std::string VersionText() {
    return std::string("quorvane ") + QUORVANE_TOOL_VERSION + "\nSDK version string: " + SdkVersion() +
           "\nbuild: " + kOs + " " + kArchitecture + ", SIMD: " + kSimd + "\n";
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

// SPDX-License-Identifier: Apache-2.0
// quorvane capture: one image from the module, written as a binary PGM.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "device_option.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"
#include "tool_io.h"

namespace tool {

namespace {

// Captures one image from the chosen device and writes it as an 8-bit binary PGM. The arguments
// are checked and the device is chosen before anything is opened. The device stays open for the
// single capture call, and its status and the reported size are checked before the file is put
// together in memory: a text header, then width x height grey bytes. Misuse goes through
// UsageError; device, image and write failures return 1.
int Capture(const cli::Parsed& args) {
    const std::string out = args.Value("output");
    if (out.empty()) return args.UsageError("no output file (-o IMAGE.pgm)");
    if (!args.operands().empty()) return args.UsageError("no operands expected");
    DeviceChoice device;
    if (!device.Choose(args.Value("device")))
        return args.UsageError("unknown device '" + args.Value("device") + "' (virtual or auto)");
    // Standard output will carry the PGM bytes, so messages have to move away before the first one
    // can be printed among them.
    if (IsStandardStream(out)) SendMessagesToStandardError();
    if (Quorvane_OpenDevice() != STATUS_OK) {
        Error("no module found");
        return 1;
    }
    // Room for any image a module may announce up to 4 MiB.
    std::vector<uint8_t> image(size_t{4} << 20);
    int32_t width = 0, height = 0;
    const int32_t status =
        Quorvane_CaptureImageEx(image.data(), static_cast<int32_t>(image.size()), &width, &height);
    // Closed before the status is looked at, so the failure returns below need no close of their
    // own.
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        Error("capture failed (status " + std::to_string(status) + ")");
        return 1;
    }
    if (width <= 0 || height <= 0) {
        Error("the module sent an empty image (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        return 1;
    }
    // For 152 x 200 the header takes 15 bytes (3 + 8 + 4), and the whole file 15 + 30400 = 30415.
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), image.begin(), image.begin() + static_cast<std::ptrdiff_t>(width) * height);
    if (!WriteFile(out, file.data(), file.size())) return 1;
    std::fprintf(Messages(), "captured %d x %d -> %s\n", width, height, out.c_str());
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"output", 'o', "IMAGE.pgm", "the binary PGM to write (- standard output)", cli::Complete::kFile},
    kDeviceOption,
};

}  // namespace

const cli::Command kCaptureCommand = {
    "capture",
    "capture one image from the module",
    "[--device NAME] -o IMAGE.pgm",
    "Opens the module, captures one image as it lies on the sensor now and\n"
    "writes it as a binary PGM (152 x 200 from the module).",
    kOptions,
    "quorvane capture -o finger.pgm\n"
    "quorvane capture --device virtual -o - | quorvane extract -",
    Capture,
    cli::Complete::kNone,
};

}  // namespace tool

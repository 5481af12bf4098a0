// SPDX-License-Identifier: Apache-2.0
// quorvane info: the module's information block, as hex and printable text.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "device_option.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"
#include "tool_io.h"

namespace tool {

namespace {

// Copies the block out of the module and closes the device before printing anything, so all the
// formatting works on the local buffer.
int Info(const cli::Parsed& args) {
    if (!args.operands().empty()) return args.UsageError("no operands expected");
    // Quorvane_OpenDevice takes no argument, so the device has to be chosen before it is called.
    DeviceChoice device;
    if (!device.Choose(args.Value("device")))
        return args.UsageError("unknown device '" + args.Value("device") + "' (virtual or auto)");
    if (Quorvane_OpenDevice() != STATUS_OK) {
        Error("no module found");
        return 1;
    }
    std::vector<uint8_t> block(65536);
    int32_t length = 0;
    const int32_t status = Quorvane_GetDeviceInfoEx(block.data(), static_cast<int32_t>(block.size()), &length);
    // Closing before the status is tested covers both the failed and the successful read with one
    // call.
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        Error("the module did not give its information block (status " + std::to_string(status) + ")");
        return 1;
    }
    if (args.Has("json")) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex, text;
        // Each byte adds two hex digits and one text character, so 0x4A adds "4a" and "J". Bytes
        // outside 0x20..0x7E become '.', which keeps text position i at byte i.
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t b = block[static_cast<size_t>(i)];
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
            text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
        }
        cli::JsonObject json;
        json.Int("length", length).String("hex", hex).String("text", text);
        cli::PrintJson(json);
        return 0;
    }
    std::printf("information block: %d bytes\n", length);
    // Rows start at multiples of 16; a length of 0 prints just the heading.
    for (int32_t line = 0; line < length; line += 16) {
        std::printf("%08x ", static_cast<unsigned>(line));
        std::string text;
        for (int32_t i = line; i < line + 16; ++i) {
            if (i < length) {
                const uint8_t b = block[static_cast<size_t>(i)];
                std::printf(" %02x", b);
                text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
            } else {
                // Three spaces stand for a missing " xx", keeping the text column aligned. With 20
                // bytes the second row has 4 values and 12 such gaps.
                std::printf("   ");
            }
        }
        std::printf("  |%s|\n", text.c_str());
    }
    return 0;
}

constexpr cli::Option kOptions[] = {kDeviceOption, kJsonOption};

}  // namespace

// Completion is kNone because Info refuses operands.
const cli::Command kInfoCommand = {
    "info",
    "print the module's information block",
    "[--device NAME] [--json]",
    "The block Quorvane_GetDeviceInfoEx reads from the module, as hex and\n"
    "printable text (--json: its length, hex digits and text).",
    kOptions,
    "quorvane info\n"
    "quorvane info --device virtual --json",
    Info,
    cli::Complete::kNone,
};

}  // namespace tool

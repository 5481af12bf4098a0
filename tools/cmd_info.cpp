// quorvane info: the module's information block, as hex and printable text.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "device_option.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"
#include "tool_io.h"

int CmdInfo(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tool::DeviceChoice device;
    if (!device.Take(args)) return 2;
    if (!args.empty()) {
        std::fprintf(stderr, "usage: quorvane info [--device virtual|auto]\n");
        return 2;
    }
    if (Quorvane_OpenDevice() != STATUS_OK) {
        tool::Error("no module found");
        return 1;
    }
    std::vector<uint8_t> block(65536);
    int32_t length = 0;
    const int32_t status = Quorvane_GetDeviceInfoEx(block.data(), static_cast<int32_t>(block.size()), &length);
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        tool::Error("the module did not give its information block (status " + std::to_string(status) + ")");
        return 1;
    }
    std::printf("information block: %d bytes\n", length);
    for (int32_t line = 0; line < length; line += 16) {
        std::printf("%08x ", static_cast<unsigned>(line));
        std::string text;
        for (int32_t i = line; i < line + 16; ++i) {
            if (i < length) {
                const uint8_t b = block[static_cast<size_t>(i)];
                std::printf(" %02x", b);
                text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
            } else {
                std::printf("   ");
            }
        }
        std::printf("  |%s|\n", text.c_str());
    }
    return 0;
}

// quorvane capture: one image from the module, written as a binary PGM.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "device_option.h"
#include "quorvane/quorvane.h"
#include "quorvane/quorvane_ext.h"
#include "tool_io.h"

int CmdCapture(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tool::DeviceChoice device;
    if (!device.Take(args)) return 2;
    const std::string out = tool::TakeOutputOption(args);
    if (out.empty() || !args.empty()) {
        std::fprintf(stderr, "usage: quorvane capture [--device virtual|auto] -o IMAGE.pgm\n");
        return 2;
    }
    if (Quorvane_OpenDevice() != STATUS_OK) {
        tool::Error("no module found");
        return 1;
    }
    // Room for any image a module may announce up to 4 MiB.
    std::vector<uint8_t> image(size_t{4} << 20);
    int32_t width = 0, height = 0;
    const int32_t status =
        Quorvane_CaptureImageEx(image.data(), static_cast<int32_t>(image.size()), &width, &height);
    Quorvane_CloseDevice();
    if (status != STATUS_OK) {
        tool::Error("capture failed (status " + std::to_string(status) + ")");
        return 1;
    }
    if (width <= 0 || height <= 0) {
        tool::Error("the module sent an empty image (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        return 1;
    }
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), image.begin(), image.begin() + static_cast<std::ptrdiff_t>(width) * height);
    if (!tool::WriteFile(out, file.data(), file.size())) return 1;
    std::printf("captured %d x %d -> %s\n", width, height, out.c_str());
    return 0;
}

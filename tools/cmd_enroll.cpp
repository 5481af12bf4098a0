// quorvane enroll [--device virtual|auto] [--seed N] -o TEMPLATE
//
// Enrolls one finger into a 512-byte template, showing the progress a person
// at the sensor needs (see enroll_finger.h).
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "enroll_finger.h"
#include "quorvane/quorvane.h"
#include "tool_io.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: quorvane enroll [--device virtual|auto] [--seed N] -o TEMPLATE\n");
    return 2;
}

}  // namespace

int CmdEnroll(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tool::EnrollOptions options;
    if (!options.Take(args)) return 2;
    const std::string out = tool::TakeOutputOption(args);
    if (out.empty() || !args.empty()) return Usage();
    if (options.seedGiven && !options.device.VirtualModule()) {
        tool::Error("--seed chooses the synthetic finger of --device virtual");
        return Usage();
    }
    uint8_t templ[512];
    if (!tool::EnrollFinger(options, templ)) return 1;
    if (!tool::WriteFile(out, templ, sizeof templ)) return 1;
    std::printf("enrolled: template quality %d -> %s\n", Quorvane_GetQuality(templ), out.c_str());
    return 0;
}

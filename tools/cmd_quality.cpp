#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "quorvane/quorvane.h"
#include "tool_io.h"

int CmdQuality(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: quorvane quality TEMPLATE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!tool::ReadFile(argv[0], tool::kRecordFileLimit, "a template", bytes)) return 1;
    if (bytes.size() < 4) {
        tool::Error(std::string(argv[0]) + ": too short for a template (" + std::to_string(bytes.size()) + " bytes)");
        return 1;
    }
    std::printf("%d\n", Quorvane_GetQuality(bytes.data()));
    return 0;
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/template_header.h"
#include "commands.h"
#include "core/work_area.h"
#include "match/matcher.h"
#include "quorvane/quorvane.h"
#include "tool_io.h"

namespace {

constexpr size_t kTemplateSize = 512;

// Reads a 370-byte record or a 512-byte template; false (with a message) otherwise.
bool ReadRecord(const char* path, std::vector<uint8_t>& bytes) {
    if (!tool::ReadFile(path, tool::kRecordFileLimit, "a record or template", bytes)) return false;
    if (bytes.size() != quorvane::kRecordSize && bytes.size() != kTemplateSize) {
        tool::Error(std::string(path) + ": not a record or template (" + std::to_string(bytes.size()) +
                    " bytes; a record has 370, a template 512)");
        return false;
    }
    if (!quorvane::HeaderAccepted(bytes.data())) {
        tool::Error(std::string(path) + ": not a record or template (bad header)");
        return false;
    }
    return true;
}

}  // namespace

int CmdMatch(int argc, char** argv) {
    const char* paths[2] = {nullptr, nullptr};
    int npaths = 0;
    long level = 0;
    bool usage = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
            char* end = nullptr;
            level = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || level < quorvane::kMinLevel || level > quorvane::kMaxLevel) usage = true;
        } else if (npaths < 2 && argv[i][0] != '-') {
            paths[npaths++] = argv[i];
        } else {
            usage = true;
        }
    }
    if (usage || npaths != 2) {
        std::fprintf(stderr, "usage: quorvane match REF PROBE [--level 1..5]\n");
        return 2;
    }
    std::vector<uint8_t> reference, probe;
    if (!ReadRecord(paths[0], reference) || !ReadRecord(paths[1], probe)) return 1;
    int32_t score = 0;
    quorvane::MatchRecords(quorvane::SharedWorkArea(), reference.data(), probe.data(), &score);
    std::printf("%d\n", score);
    if (level) {
        const int32_t status = Quorvane_MatchTemplate(reference.data(), probe.data(), static_cast<int32_t>(level));
        std::printf("%s\n", status == STATUS_OK ? "match" : "no match");
    }
    return 0;
}

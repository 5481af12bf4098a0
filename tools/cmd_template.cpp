// quorvane template RECORD -o TEMPLATE: completes one feature record into a
// 512-byte finger template (local-structure block and checksum). A 512-byte
// template is accepted as input too; its record part is used.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "image/work_area.h"
#include "minutiae/bytes.h"
#include "minutiae/record.h"
#include "template/template_format.h"
#include "tool_io.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: quorvane template RECORD -o TEMPLATE\n");
    return 2;
}

// Why a record part does not decode, for the message.
std::string DecodeProblem(const uint8_t* record) {
    const int count = record[3];
    if (count < quorvane::kMinRecordMinutiae || count > quorvane::kMaxMinutiae)
        return "minutia count " + std::to_string(count) + " is outside 6..60";
    for (int i = 0; i < count; ++i) {
        const uint32_t type = (quorvane::ReadLe24(record + 4 + 6 * i) >> 20) & 3;
        if (type != quorvane::kRidgeEnding && type != quorvane::kBifurcation)
            return "minutia " + std::to_string(i) + " has type " + std::to_string(type) + " (1 or 2 expected)";
    }
    return "it does not decode";
}

}  // namespace

int CmdTemplate(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const std::string output = tool::TakeOutputOption(args);
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') {
            tool::Error("template: unknown option '" + a + "'");
            return Usage();
        }
    if (output.empty()) {
        tool::Error("template: no output file (-o TEMPLATE)");
        return Usage();
    }
    if (args.size() != 1) {
        if (args.size() == 3)
            tool::Error("template: consolidating three records into one template is not available; give one RECORD");
        else
            tool::Error("template: give exactly one RECORD");
        return Usage();
    }

    const std::string& input = args[0];
    std::vector<uint8_t> bytes;
    if (!tool::ReadFile(input, bytes)) return 1;
    if (bytes.size() != quorvane::kRecordSize && bytes.size() != quorvane::FingerTemplate::kSize) {
        tool::Error(input + ": " + std::to_string(bytes.size()) +
                    " bytes; expected a 370-byte record or a 512-byte template");
        return 1;
    }

    uint8_t templ[quorvane::FingerTemplate::kSize];
    if (quorvane::AssembleTemplate(quorvane::SharedWorkArea(), bytes.data(), templ) != 0) {
        tool::Error(input + ": not a valid feature record: " + DecodeProblem(bytes.data()));
        return 1;
    }
    return tool::WriteFile(output, templ, sizeof templ) ? 0 : 1;
}

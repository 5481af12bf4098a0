// SPDX-License-Identifier: Apache-2.0
// quorvane template R1 [R2 R3] -o TEMPLATE
//
// One input: completes a feature record into a 512-byte finger template
// (local-structure block and checksum). Three inputs: consolidates the three
// impressions of one finger, in capture order, into one template, as
// enrollment does. An input is a 370-byte record or a 512-byte template (its
// record part is used) or an image, run through the image path first. When
// no template can be made the command says why on stderr, writes no file and
// exits 1.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/image_sizes.h"
#include "cli/json.h"
#include "commands.h"
#include "core/byte_order.h"
#include "core/feature_record.h"
#include "core/work_area.h"
#include "extraction/image_path.h"
#include "feature_image.h"
#include "imageio/image_io.h"
#include "quorvane/quorvane.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"
#include "tool_io.h"

namespace tool {

namespace {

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

bool Decodes(const uint8_t* record) {
    quorvane::MinutiaList list;
    return Succeeded(quorvane::DecodeRecord(record, list, nullptr));
}

// Reads a record, a template (its record part) or an image (its extracted record).
bool ReadInput(const std::string& path, std::vector<uint8_t>& record) {
    if (!ReadRecordTemplateOrImage(path, record)) return false;
    record.resize(quorvane::kRecordSize);
    return true;
}

// Writes the template and, with --json, describes it.
int Written(const cli::Parsed& args, const uint8_t* templ) {
    const std::string output = args.Value("output");
    if (!tool::WriteFile(output, templ, quorvane::FingerTemplate::kSize)) return 1;
    if (args.Has("json")) {
        std::vector<std::string> inputs;
        for (const std::string& input : args.operands()) inputs.push_back(cli::JsonString(input));
        cli::JsonObject json;
        json.String("output", output).Raw("inputs", cli::JsonArray(inputs));
        json.Bool("consolidated", inputs.size() == 3).Int("minutiae", templ[3]);
        json.Int("quality", Quorvane_GetQuality(templ));
        cli::PrintJson(json);
    }
    return 0;
}

int CompleteOne(const cli::Parsed& args) {
    const std::string& input = args.operands()[0];
    std::vector<uint8_t> record;
    if (!ReadInput(input, record)) return 1;
    uint8_t templ[quorvane::FingerTemplate::kSize];
    if (!Succeeded(quorvane::AssembleTemplate(quorvane::TemplateEncoderWorkOf(quorvane::SharedWorkArea()), record.data(),
                                              templ))) {
        tool::Error(InputName(input) + ": not a valid feature record: " + DecodeProblem(record.data()));
        return 1;
    }
    return Written(args, templ);
}

int ConsolidateThree(const cli::Parsed& args) {
    const std::vector<std::string>& inputs = args.operands();
    std::vector<uint8_t> records[3];
    for (int i = 0; i < 3; ++i)
        if (!ReadInput(inputs[static_cast<size_t>(i)], records[i])) return 1;

    uint8_t templ[quorvane::FingerTemplate::kSize];
    const quorvane::FeatureResult result = quorvane::ConsolidateEnrollment(
        quorvane::SharedWorkArea(), templ, records[0].data(), records[1].data(), records[2].data());
    if (!Succeeded(result)) {
        std::string why = "no consensus of the three impressions and no two of them agree";
        for (int i = 0; i < 3; ++i)
            if (!Decodes(records[i].data()))
                why += "; " + InputName(inputs[static_cast<size_t>(i)]) + " is not a valid feature record: " +
                       DecodeProblem(records[i].data());
        tool::Error("template: consolidation failed: " + why);
        return 1;
    }
    return Written(args, templ);
}

int Template(const cli::Parsed& args) {
    const std::string output = args.Value("output");
    if (output.empty()) return args.UsageError("no output file (-o TEMPLATE)");
    if (IsStandardStream(output) && args.Has("json"))
        return args.UsageError("-o - and --json both want standard output");
    if (args.operands().size() == 1) return CompleteOne(args);
    if (args.operands().size() == 3) return ConsolidateThree(args);
    return args.UsageError("give one RECORD, or three (the impressions of one finger)");
}

constexpr cli::Option kOptions[] = {
    {"output", 'o', "TEMPLATE", "the 512-byte template to write (- standard output)", cli::Complete::kFile},
    kJsonOption,
};

}  // namespace

const cli::Command kTemplateCommand = {
    "template",
    "make a 512-byte template of one record, or of three impressions",
    "[--json] -o TEMPLATE RECORD\n[--json] -o TEMPLATE R1 R2 R3",
    "One input: completes a feature record into a template. Three: consolidates\n"
    "the three impressions of one finger, in capture order, as enrollment does.\n"
    "An input is a 370-byte record, a 512-byte template (its record part) or an\n"
    "image, run through the image path first; - is standard input. When no\n"
    "template can be made it says why, writes nothing and exits 1.",
    kOptions,
    "quorvane template 101_1.rec -o 101_1.tpl\n"
    "quorvane template 101_1.png 101_2.png 101_3.png -o 101.tpl\n"
    "quorvane extract - -o - < 101_1.png | quorvane template - -o 101_1.tpl",
    Template,
};

}  // namespace tool

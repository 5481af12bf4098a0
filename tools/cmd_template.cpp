// quorvane template R1 [R2 R3] -o TEMPLATE
//
// One input: completes a feature record into a 512-byte finger template
// (local-structure block and checksum). Three inputs: consolidates the three
// impressions of one finger, in capture order, into one template, as
// enrollment does. An input is a 370-byte record or a 512-byte template (its
// record part is used) or an image, run through the image path first. When no template can be made the command says why on
// stderr, writes no file and exits 1.
#include <cstdio>
#include <string>
#include <vector>

#include "api/template_header.h"
#include "commands.h"
#include "core/byte_order.h"
#include "core/feature_record.h"
#include "core/work_area.h"
#include "extraction/image_path.h"
#include "imageio/image_io.h"
#include "template/consolidation.h"
#include "template/format/template_format.h"
#include "tool_io.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: quorvane template R1 [R2 R3] -o TEMPLATE\n");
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

bool Decodes(const uint8_t* record) {
    quorvane::MinutiaList list;
    return Succeeded(quorvane::DecodeRecord(record, list, nullptr));
}

// The record of an image: the enrollment driver's image path (sensor-size
// images are resampled, then the three preprocessing filters and extraction).
bool RecordOfImage(const std::string& path, const imageio::GreyImage& image, std::vector<uint8_t>& record) {
    if (!quorvane::ImagePathAcceptsSize(image.width, image.height)) {
        tool::Error(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                    " image; this size is not supported by feature extraction");
        return false;
    }
    static quorvane::WorkArea work;
    record.assign(quorvane::kRecordSize, 0);
    if (!Succeeded(quorvane::PrepareAndExtract(work, image.pixels.data(), image.width, image.height, record.data()))) {
        tool::Error(path + ": feature extraction failed (fewer than 6 minutiae)");
        return false;
    }
    return true;
}

// Reads a record, a template (its record part) or an image (its extracted record).
bool ReadInput(const std::string& path, std::vector<uint8_t>& record) {
    std::vector<uint8_t> bytes;
    if (!tool::ReadFile(path, imageio::kMaxFileBytes, "a record, template or image", bytes)) return false;
    if (bytes.size() == quorvane::kRecordSize || bytes.size() == quorvane::FingerTemplate::kSize) {
        // The header is what the match and quality exports check: a template
        // made of a record without it would be refused by both.
        if (!quorvane::HeaderAccepted(bytes.data())) {
            tool::Error(path + ": not a feature record or template (its first bytes are not \"30\" and \"0\" or \"1\")");
            return false;
        }
        record.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(quorvane::kRecordSize));
        return true;
    }
    imageio::GreyImage image;
    std::string error;
    if (imageio::DecodeGrey(bytes.data(), bytes.size(), image, error)) return RecordOfImage(path, image, record);
    tool::Error(path + ": " + std::to_string(bytes.size()) +
                " bytes; expected a 370-byte record, a 512-byte template or an image");
    return false;
}

int CompleteOne(const std::string& input, const std::string& output) {
    std::vector<uint8_t> record;
    if (!ReadInput(input, record)) return 1;
    uint8_t templ[quorvane::FingerTemplate::kSize];
    if (!Succeeded(quorvane::AssembleTemplate(quorvane::TemplateEncoderWorkOf(quorvane::SharedWorkArea()), record.data(), templ))) {
        tool::Error(input + ": not a valid feature record: " + DecodeProblem(record.data()));
        return 1;
    }
    return tool::WriteFile(output, templ, sizeof templ) ? 0 : 1;
}

int ConsolidateThree(const std::vector<std::string>& inputs, const std::string& output) {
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
                why += "; " + inputs[static_cast<size_t>(i)] + " is not a valid feature record: " +
                       DecodeProblem(records[i].data());
        tool::Error("template: consolidation failed: " + why);
        return 1;
    }
    return tool::WriteFile(output, templ, sizeof templ) ? 0 : 1;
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
    if (args.size() == 1) return CompleteOne(args[0], output);
    if (args.size() == 3) return ConsolidateThree(args, output);
    tool::Error("template: give one RECORD, or three (the impressions of one finger)");
    return Usage();
}

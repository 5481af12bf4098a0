// SPDX-License-Identifier: Apache-2.0
// quorvane extract IMAGE [-o RECORD]: the enrollment driver's image path on an
// image file. With -o it writes the 370-byte feature record; without, it
// prints the record's minutiae:
//   minutiae N
//   x y type direction attributes
//   one line per minutia (type 1 ending, 2 bifurcation)
#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "core/feature_record.h"
#include "feature_image.h"
#include "tool_io.h"

namespace tool {

namespace {

// Extracts the feature record of one image file and delivers it as a binary file, as JSON or as a
// plain text list. The record is the source for all three: the listings are decoded back from its
// bytes, so they show what the record holds. With -o alone nothing is listed; with -o and --json
// the file is written first and the JSON follows. Failures to read, extract, write or decode
// return 1.
int Extract(const cli::Parsed& args) {
    if (args.operands().size() != 1) return args.UsageError("give one IMAGE");
    const std::string& input = args.operands()[0];
    const std::string output = args.Value("output");
    const bool json = args.Has("json");
    // The record's bytes and the JSON text would run into each other on one stream, so this is
    // refused before any work is done.
    if (IsStandardStream(output) && json) return args.UsageError("-o - and --json both want standard output");
    ExtractedImage image;
    if (!ExtractImageFile(input, image)) return 1;
    // Extraction can run through and still find too few minutiae for a record. Unlike a drawing,
    // this command has nothing to deliver then, so it fails and leaves no output file.
    if (!image.recordMade) {
        Error(InputName(input) + ": no feature record: " + TooFewMessage(image));
        return 1;
    }
    // The record is written before it is decoded, so a decoding failure below leaves the file in
    // place.
    if (!output.empty() && !WriteFile(output, image.record, quorvane::kRecordSize)) return 1;
    // Quiet after a plain -o: when the record itself went to standard output, a listing would
    // spoil it for the next program in a pipe.
    if (!output.empty() && !json) return 0;

    quorvane::MinutiaList list;
    if (!Succeeded(quorvane::DecodeRecord(image.record, list, nullptr))) {
        Error(InputName(input) + ": the record does not decode");
        return 1;
    }
    if (json) {
        // Each minutia becomes a finished one-line object here, which the array is then assembled
        // from as raw JSON.
        std::vector<std::string> minutiae;
        for (int i = 0; i < list.count; ++i) {
            const quorvane::Minutia& m = list.minutiae[i];
            minutiae.push_back(cli::JsonObject()
                                   .Int("x", m.x)
                                   .Int("y", m.y)
                                   .Int("type", m.type)
                                   .Int("direction", m.direction)
                                   .Int("attributes", m.attributes)
                                   .Inline());
        }
        cli::JsonObject out;
        out.String("image", input).Int("width", image.width).Int("height", image.height);
        out.Int("working_width", image.working.width).Int("working_height", image.working.height);
        // The key is present either way: null says that no record file was asked for, a string
        // names where it went.
        if (output.empty()) out.Null("record");
        else out.String("record", output);
        out.Int("count", list.count).Raw("minutiae", cli::JsonArrayLines(minutiae));
        cli::PrintJson(out);
        return 0;
    }
    // The count comes first, so a reader knows how many lines follow the column header; the
    // columns keep the order of that header.
    std::printf("minutiae %d\n", list.count);
    std::printf("x y type direction attributes\n");
    for (int i = 0; i < list.count; ++i) {
        const quorvane::Minutia& m = list.minutiae[i];
        std::printf("%d %d %d %d %d\n", m.x, m.y, m.type, m.direction, m.attributes);
    }
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"output", 'o', "RECORD", "write the 370-byte feature record there (- standard output)", cli::Complete::kFile},
    kJsonOption,
};

}  // namespace

const cli::Command kExtractCommand = {
    "extract",
    "extract the minutiae of an image",
    "[-o RECORD] [--json] IMAGE",
    "The enrollment image path on a PGM, PNG or TIFF file (- standard input): a\n"
    "152 x 200 sensor image is resampled to 212 x 279, then the three\n"
    "preprocessing filters and feature extraction. Writes the record (-o), or\n"
    "prints \"minutiae N\", a header line and one \"x y type direction attributes\"\n"
    "line a minutia (type 1 ending, 2 bifurcation).",
    kOptions,
    "quorvane extract 101_1.png\n"
    "quorvane extract 101_1.png -o 101_1.rec\n"
    "quorvane extract - -o - < 101_1.png | quorvane template - -o 101_1.tpl",
    Extract,
};

}  // namespace tool

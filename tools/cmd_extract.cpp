// quorvane extract IMAGE [-o RECORD]: the enrollment driver's image path on an
// image file. With -o it writes the 370-byte feature record; without, it
// prints the record's minutiae:
//   minutiae N
//   x y type direction attributes
//   one line per minutia (type 1 ending, 2 bifurcation)
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "core/feature_record.h"
#include "feature_image.h"
#include "tool_io.h"

int CmdExtract(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const std::string output = tool::TakeOutputOption(args);
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fprintf(stderr, "usage: quorvane extract IMAGE [-o RECORD]\n");
        return 2;
    }
    tool::ExtractedImage image;
    if (!tool::ExtractImageFile(args[0], image)) return 1;
    if (!image.recordMade) {
        tool::Error(args[0] + ": no feature record: " + tool::TooFewMessage(image));
        return 1;
    }
    if (!output.empty()) return tool::WriteFile(output, image.record, quorvane::kRecordSize) ? 0 : 1;

    quorvane::MinutiaList list;
    if (!Succeeded(quorvane::DecodeRecord(image.record, list, nullptr))) {
        tool::Error(args[0] + ": the record does not decode");
        return 1;
    }
    std::printf("minutiae %d\n", list.count);
    std::printf("x y type direction attributes\n");
    for (int i = 0; i < list.count; ++i) {
        const quorvane::Minutia& m = list.minutiae[i];
        std::printf("%d %d %d %d %d\n", m.x, m.y, m.type, m.direction, m.attributes);
    }
    return 0;
}

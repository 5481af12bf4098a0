// SPDX-License-Identifier: Apache-2.0
// quorvane quality TEMPLATE: the quality value (0..100) the export gives a
// template or record, from its minutia count.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "quorvane/quorvane.h"
#include "tool_io.h"

namespace tool {

namespace {

// The exit status tells only whether a value was printed; a low quality still exits with 0.
int Quality(const cli::Parsed& args) {
    if (args.operands().size() != 1) return args.UsageError("give one TEMPLATE");
    const std::string& path = args.operands()[0];
    std::vector<uint8_t> bytes;
    if (!ReadRecordOrTemplate(path, bytes)) return 1;
    // The call gets no length, so it must come after ReadRecordOrTemplate has accepted the bytes.
    const int32_t quality = Quorvane_GetQuality(bytes.data());
    if (!args.Has("json")) {
        std::printf("%d\n", quality);
        return 0;
    }
    cli::JsonObject json;
    // The minutia count is read straight from byte 3, and "bytes" shows which form was loaded: 370
    // for a record, 512 for a template.
    json.String("file", path).Int("bytes", static_cast<int64_t>(bytes.size())).Int("minutiae", bytes[3]);
    json.Int("quality", quality);
    cli::PrintJson(json);
    return 0;
}

constexpr cli::Option kOptions[] = {kJsonOption};

}  // namespace

// The range and sizes in this help text are written by hand and must follow the library if it
// changes.
const cli::Command kQualityCommand = {
    "quality",
    "print the quality value of a template",
    "[--json] TEMPLATE",
    "The value 0..100 that Quorvane_GetQuality gives a 512-byte template (or a\n"
    "370-byte feature record), from its number of minutiae. TEMPLATE - is\n"
    "standard input.",
    kOptions,
    "quorvane quality finger.tpl\n"
    "quorvane quality --json finger.tpl",
    Quality,
};

}  // namespace tool

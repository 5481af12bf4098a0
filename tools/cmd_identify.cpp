// SPDX-License-Identifier: Apache-2.0
// quorvane identify G.db PROBE [--top K] [--level L] [--json]: "who is this?"
// against a gallery of enrolled fingers.
//
// Prints the best K (5) candidates, one "ID SCORE" line each, best first
// (equal scores by id). With --level only candidates at or above that level's
// threshold are listed. Exit status 0 when a candidate reaches the level (3
// when none is given), 1 when none does or the command failed, 2 for a usage
// error. PROBE is a record, a template or an image (- standard input).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "core/template_header.h"
#include "feature_image.h"
#include "gallery_open.h"
#include "tool_io.h"

namespace tool {

namespace {

int Identify(const cli::Parsed& args) {
    if (args.operands().size() != 2) return args.UsageError("give G.db and PROBE");
    long long k = 5, level = 3;
    if (!args.Integer("top", 1, 100000, k)) return 2;
    if (!args.Integer("level", quorvane::kMinLevel, quorvane::kMaxLevel, level)) return 2;
#if QUORVANE_HAVE_GALLERY
    const std::string& galleryPath = args.operands()[0];
    const std::string& probePath = args.operands()[1];
    std::vector<uint8_t> bytes;
    if (!ReadRecordTemplateOrImage(probePath, bytes)) return 1;
    auto g = OpenGallery(galleryPath, quorvane::Gallery::Access::kRead);
    if (!g) return 1;
    std::vector<quorvane::GalleryCandidate> best;
    quorvane::GalleryFailure f;
    const int32_t only = args.Has("level") ? static_cast<int32_t>(level) : 0;
    if (!g->Identify(bytes.data(), bytes.size(), static_cast<size_t>(k), only, best, f)) {
        Error(InputName(probePath) + ": " + f.message);
        return 1;
    }
    const int32_t threshold = quorvane::Gallery::LevelThreshold(static_cast<int32_t>(level));
    bool reached = false;
    std::vector<std::string> candidates;
    for (const quorvane::GalleryCandidate& c : best) {
        reached = reached || c.score >= threshold;
        if (args.Has("json")) {
            cli::JsonObject o;
            o.String("id", c.id);
            if (c.finger) o.String("finger", *c.finger);
            else o.Null("finger");
            candidates.push_back(o.Int("score", c.score).Inline());
        } else {
            std::printf("%s %d\n", Printable(c.id).c_str(), c.score);
        }
    }
    // The JSON form is the array of candidates itself, as scripts iterate it.
    if (args.Has("json")) std::printf("%s\n", cli::JsonArrayLines(candidates, 0).c_str());
    return reached ? 0 : 1;
#else
    Error("galleries are not part of this build (it has no SQLite)");
    return 1;
#endif
}

constexpr cli::Option kOptions[] = {
    {"top", 0, "K", "list the K best candidates (default 5)"},
    {"level", 0, "L", "the security level (1..5) a candidate must reach for exit status 0 (default 3); given, "
                      "only candidates at or above it are listed",
     cli::Complete::kWords, "1 2 3 4 5"},
    kJsonOption,
};

}  // namespace

const cli::Command kIdentifyCommand = {
    "identify",
    "find who a fingerprint is in a gallery",
    "[--top K] [--level L] [--json] G.db PROBE",
    "Scores PROBE (a record, a template or an image) against every entry of\n"
    "the gallery, as quorvane match would, and prints the best candidates, one\n"
    "\"ID SCORE\" line each, best first (equal scores by id). Exit status 0 when\n"
    "a candidate reaches the level, 1 when none does. --json prints a JSON\n"
    "array of the candidates: objects with id, finger (or null) and score.",
    kOptions,
    "quorvane identify staff.db probe.png\n"
    "quorvane identify staff.db probe.rec --top 1 --level 4 --json",
    Identify,
};

}  // namespace tool

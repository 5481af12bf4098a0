// SPDX-License-Identifier: Apache-2.0
// quorvane gallery create|add|import|list|remove: a gallery of enrolled
// fingers in a file (quorvane identify searches it).
//
//   gallery create G.db
//   gallery add G.db ID TEMPLATE [--finger LABEL] [--replace]
//   gallery add G.db ID --image IMG [--finger LABEL] [--replace]
//   gallery add G.db ID --enroll [--device virtual|auto] [--seed N] [--finger LABEL] [--replace]
//   gallery import G.db DIR [--replace]   every NAME.tpl and NAME.rec, id NAME, in one transaction
//   gallery list G.db                     ID, finger (- for none), quality, time added (UTC), tab-separated
//   gallery remove G.db ID
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/json.h"
#include "commands.h"
#include "enroll_finger.h"
#include "feature_image.h"
#include "gallery_open.h"
#include "tool_io.h"

namespace tool {

namespace {

// The options each action takes (names between spaces); any other given is a
// usage error.
struct Action {
    // The word matched against the first operand. GalleryMain also quotes it in usage errors.
    const char* name;
    // Both bounds are inclusive and leave out the action's own name, so "add G.db ID" counts as 2.
    size_t minOperands, maxOperands;  // after the action's name
    // Needs a space before and after every name, because GalleryMain searches for the name with a
    // space on each side. A lone space therefore means that no option is taken.
    const char* options;
};

// Only add has a range: its third operand, TEMPLATE, is absent when --image or --enroll supplies
// the record. A new action needs a row here as well as a branch in GalleryMain.
constexpr Action kActions[] = {
    {"create", 1, 1, " "},
    {"add", 2, 3, " finger replace image enroll device seed "},
    {"import", 2, 2, " replace "},
    {"list", 1, 1, " json "},
    {"remove", 2, 2, " "},
};

// GalleryMain tests just the names listed here. An option added to kOptions but left out of this
// list would be accepted by every action without a usage error.
constexpr const char* kAllOptions[] = {"finger", "replace", "image", "enroll", "device", "seed", "json"};

#if QUORVANE_HAVE_GALLERY

using quorvane::Gallery;
using quorvane::GalleryFailure;

// Returns the exit status, so a handler can report a failure and leave in one statement.
int Fail(const GalleryFailure& f) {
    Error(f.message);
    return 1;
}

int Create(const cli::Parsed&, const std::vector<std::string>& a) {
    std::error_code ec;
    // With an error code passed in, exists does not throw. It returns false on an error, so such a
    // path goes on to OpenGallery, which then decides.
    if (std::filesystem::exists(a[0], ec)) {
        Error(a[0] + ": exists already (a gallery is created in a new file)");
        return 1;
    }
    // The opened gallery is a temporary that is destroyed when this condition ends, before the
    // success line is printed.
    if (!OpenGallery(a[0], Gallery::Access::kCreate)) return 1;
    std::printf("created %s\n", a[0].c_str());
    return 0;
}

// Usage checks come first, then opening the gallery, then getting the record, then storing it. A
// gallery that cannot be opened thus ends the command before anyone is asked for a finger.
int Add(const cli::Parsed& args, const std::vector<std::string>& a) {
    const bool image = args.Has("image"), enroll = args.Has("enroll");
    // Counts the sources given. "add G.db bob --image b.png" gives 1 and goes on; adding a
    // TEMPLATE operand makes 2, and no source at all makes 0, both usage errors.
    const int sources = (image ? 1 : 0) + (enroll ? 1 : 0) + (a.size() == 3 ? 1 : 0);
    if (sources != 1) return args.UsageError("add takes one of TEMPLATE, --image IMG and --enroll");
    if (!enroll && (args.Has("device") || args.Has("seed")))
        return args.UsageError("--device and --seed go with --enroll");
    EnrollOptions enrollment;
    if (enroll && !enrollment.From(args)) return 2;
    // Stays empty without --finger, which keeps "no label" apart from a label that is an empty
    // text.
    std::optional<std::string> finger;
    if (args.Has("finger")) finger = args.Value("finger");
    auto g = OpenGallery(a[0], Gallery::Access::kWrite);
    if (!g) return 1;
    std::vector<uint8_t> bytes;
    if (image) {
        imageio::GreyImage picture;
        if (!ReadImage(args.Value("image"), picture) || !RecordOfImage(args.Value("image"), picture, bytes)) return 1;
    } else if (enroll) {
        // EnrollFinger gets a bare pointer without a length, so the buffer must already have the
        // full 512 bytes of a template.
        bytes.assign(512, 0);
        if (!EnrollFinger(enrollment, bytes.data())) return 1;
    } else if (!ReadRecordOrTemplate(a[2], bytes)) {
        return 1;
    }
    GalleryFailure f;
    // The id is passed on exactly as typed; Printable is applied only to the message below.
    if (!g->Add(a[1], bytes.data(), bytes.size(), finger, args.Has("replace"), f)) return Fail(f);
    std::printf("added %s\n", Printable(a[1]).c_str());
    return 0;
}

// Reads every file into memory before the gallery is opened, so a bad file ends the import with
// the gallery untouched. AddAll then stores the whole list in one call.
int Import(const cli::Parsed& args, const std::vector<std::string>& a) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(a[1], ec)) {
        Error(a[1] + ": not a folder");
        return 1;
    }
    std::vector<fs::path> files;
    // An error from increment ends the loop and stays in ec, so the check after the loop can tell
    // a broken listing from a finished one.
    for (fs::directory_iterator it(a[1], ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // The extension is compared exactly, so NAME.TPL is passed over without a message, as is a
        // folder called NAME.tpl.
        if ((p.extension() == ".tpl" || p.extension() == ".rec") && it->is_regular_file(ec)) files.push_back(p);
    }
    if (ec) {
        Error(a[1] + ": " + ec.message());
        return 1;
    }
    // Directory iteration has no defined order; sorting makes the order of entries and of error
    // messages repeatable.
    std::sort(files.begin(), files.end());
    std::vector<quorvane::GalleryNewEntry> entries;
    for (const fs::path& p : files) {
        quorvane::GalleryNewEntry e;
        // stem drops just the last extension: alice.tpl gets the id alice, and a.b.rec gets a.b.
        e.id = p.stem().string();
        if (!entries.empty() && entries.back().id == e.id) {
            Error(a[1] + ": both " + e.id + ".rec and " + e.id + ".tpl; nothing was imported");
            return 1;
        }
        if (!ReadRecordOrTemplate(p.string(), e.bytes)) {
            Error("nothing was imported");
            return 1;
        }
        entries.push_back(std::move(e));
    }
    auto g = OpenGallery(a[0], Gallery::Access::kWrite);
    if (!g) return 1;
    // Progress goes to standard error and only to a terminal, so logs and pipes don't fill with
    // carriage returns.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    GalleryFailure f;
    const size_t total = entries.size();
    // The callback redraws one line at multiples of 64 and at the end: with 150 entries it prints
    // at 64, 128 and 150.
    const bool ok = g->AddAll(entries, args.Has("replace"), f, [&](size_t n) {
        if (terminal && (n % 64 == 0 || n == total)) std::fprintf(stderr, "\rimporting %zu/%zu", n, total);
    });
    // Ends the progress line, so that the next message starts on a line of its own.
    if (terminal && total > 0) std::fputc('\n', stderr);
    if (!ok) {
        Error(f.message);
        Error("nothing was imported");
        return 1;
    }
    std::printf("imported %zu entries into %s\n", total, a[0].c_str());
    return 0;
}

// Takes seconds since the Unix epoch and gives UTC: 0 becomes 1970-01-01T00:00:00Z.
std::string TimeText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // A date with a four-digit year needs 20 characters and the terminator, which fits in 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

int List(const cli::Parsed& args, const std::vector<std::string>& a) {
    auto g = OpenGallery(a[0], Gallery::Access::kRead);
    if (!g) return 1;
    std::vector<quorvane::GalleryEntryInfo> entries;
    GalleryFailure f;
    if (!g->List(entries, f)) return Fail(f);
    // JSON carries ids and labels as stored and null for no finger, while the text form passes
    // them through Printable and shows "-".
    if (args.Has("json")) {
        std::vector<std::string> items;
        for (const auto& e : entries) {
            cli::JsonObject o;
            o.String("id", e.id);
            if (e.finger) o.String("finger", *e.finger);
            else o.Null("finger");
            o.Int("quality", e.quality).String("added", TimeText(e.added));
            items.push_back(o.Inline());
        }
        cli::JsonObject json;
        json.String("gallery", a[0]).Int("count", static_cast<int64_t>(entries.size()));
        // The array is already JSON text, so it goes in raw; String would turn it into one quoted
        // string.
        json.Raw("entries", cli::JsonArrayLines(items));
        cli::PrintJson(json);
        return 0;
    }
    // The temporary strings behind the c_str pointers live until the printf call is complete, so
    // they can be passed directly.
    for (const auto& e : entries)
        std::printf("%s\t%s\t%d\t%s\n", Printable(e.id).c_str(), e.finger ? Printable(*e.finger).c_str() : "-",
                    e.quality, TimeText(e.added).c_str());
    return 0;
}

int Remove(const cli::Parsed&, const std::vector<std::string>& a) {
    auto g = OpenGallery(a[0], Gallery::Access::kWrite);
    if (!g) return 1;
    GalleryFailure f;
    if (!g->Remove(a[1], f)) return Fail(f);
    std::printf("removed %s\n", Printable(a[1]).c_str());
    return 0;
}

#endif  // QUORVANE_HAVE_GALLERY

// Checks the action, then its options, then the operand count, all before a handler touches a
// file. These usage errors are the same in a build without galleries.
int GalleryMain(const cli::Parsed& args) {
    if (args.operands().empty()) return args.UsageError("give an action: create, add, import, list or remove");
    const std::string& name = args.operands()[0];
    const Action* action = nullptr;
    for (const Action& a : kActions)
        if (name == a.name) action = &a;
    if (!action) return args.UsageError("no action '" + name + "' (create, add, import, list or remove)");
    // "list --replace" looks for " replace " in " json ", finds nothing and is a usage error. The
    // added spaces stop a name from matching inside a longer one.
    for (const char* option : kAllOptions)
        if (args.Has(option) && !std::strstr(action->options, (std::string(" ") + option + " ").c_str()))
            return args.UsageError(name + " takes no --" + option);
    // Drops the action's name, so in every handler a[0] is the gallery's path.
    const std::vector<std::string> operands(args.operands().begin() + 1, args.operands().end());
    // The handlers index a[0] and a[1] without checking; this test is what guarantees that those
    // operands exist.
    if (operands.size() < action->minOperands || operands.size() > action->maxOperands)
        return args.UsageError("wrong number of operands for " + name);
#if QUORVANE_HAVE_GALLERY
    if (name == "create") return Create(args, operands);
    if (name == "add") return Add(args, operands);
    if (name == "import") return Import(args, operands);
    if (name == "list") return List(args, operands);
    // No comparison is needed: the table lookup has already refused any name other than these
    // five.
    return Remove(args, operands);
#else
    // Exit status 1, not 2, because the command line itself was correct.
    Error("galleries are not part of this build (it has no SQLite)");
    return 1;
#endif
}

// One table serves all actions, so the parser alone cannot tell which option belongs to which;
// kActions and kAllOptions do that and must be kept in step with it.
constexpr cli::Option kOptions[] = {
    {"finger", 0, "LABEL", "add: which finger the entry is (\"right index\")"},
    {"replace", 0, nullptr, "add, import: replace an entry of the same id"},
    {"image", 0, "IMG", "add: the record of an image (- standard input)", cli::Complete::kFile},
    {"enroll", 0, nullptr, "add: a finger enrolled from the module now"},
    {"device", 0, "NAME", "with --enroll: virtual (the virtual module) or auto", cli::Complete::kWords,
     "virtual auto"},
    {"seed", 0, "N", "with --device virtual: the synthetic finger's set (1)"},
    {"json", 0, nullptr, "list: print the entries as one JSON object"},
};

}  // namespace

const cli::Command kGalleryCommand = {
    "gallery",
    "keep a gallery of enrolled fingers in a file",
    "create G.db\n"
    "add [OPTIONS] G.db ID TEMPLATE\n"
    "add [OPTIONS] --image IMG|--enroll G.db ID\n"
    "import [--replace] G.db DIR\n"
    "list [--json] G.db\n"
    "remove G.db ID",
    "import adds every NAME.tpl and NAME.rec of DIR (id NAME), all or none; list\n"
    "prints id, finger (- for none), quality and time added (UTC), tab-separated.",
    kOptions,
    "quorvane gallery add staff.db alice alice.tpl --finger \"right index\"\n"
    "quorvane gallery import staff.db templates/",
    GalleryMain,
};

}  // namespace tool

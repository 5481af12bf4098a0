// quorvane gallery create|add|import|list|remove and quorvane identify:
// a gallery of enrolled fingers in a file, and "who is this?" against it.
//
//   gallery create G.db
//   gallery add G.db ID TEMPLATE [--finger LABEL] [--replace]
//   gallery add G.db ID --image IMG [--finger LABEL] [--replace]
//   gallery add G.db ID --enroll [--device virtual|auto] [--seed N] [--finger LABEL] [--replace]
//   gallery import G.db DIR [--replace]   every NAME.tpl and NAME.rec, id NAME, in one transaction
//   gallery list G.db                     ID, finger (- for none), quality, time added (UTC), tab-separated
//   gallery remove G.db ID
//   identify G.db PROBE [--top K] [--level L] [--json]
//
// identify prints the best K (5) candidates, one "ID SCORE" line each, best
// first (equal scores by id), or with --json an array of objects with id,
// finger and score. With --level only candidates at or above that level's
// threshold are listed. Exit status 0 when a candidate reaches the level (3
// when none is given), 1 when none does or the command failed, 2 for a
// usage error. PROBE is a record, a template or an image.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "core/feature_record.h"
#include "core/template_header.h"
#include "enroll_finger.h"
#include "extraction/image_path.h"
#include "tool_io.h"

#if QUORVANE_HAVE_GALLERY
#include "gallery_store/gallery.h"
#endif

namespace {

constexpr const char* kGalleryUsage =
    "usage: quorvane gallery create G.db\n"
    "       quorvane gallery add G.db ID TEMPLATE|--image IMG|--enroll [--device virtual|auto] [--seed N]\n"
    "                            [--finger LABEL] [--replace]\n"
    "       quorvane gallery import G.db DIR [--replace]\n"
    "       quorvane gallery list G.db\n"
    "       quorvane gallery remove G.db ID\n";
constexpr const char* kIdentifyUsage = "usage: quorvane identify G.db PROBE [--top K] [--level 1..5] [--json]\n";

int GalleryUsage() {
    std::fputs(kGalleryUsage, stderr);
    return 2;
}

int IdentifyUsage() {
    std::fputs(kIdentifyUsage, stderr);
    return 2;
}

// Takes "NAME VALUE" out of args; false when NAME is the last argument.
bool TakeValue(std::vector<std::string>& args, const char* name, std::optional<std::string>& value, bool& bad) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) {
            bad = true;
            return false;
        }
        value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return true;
    }
    return false;
}

bool TakeFlag(std::vector<std::string>& args, const char* name) {
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return false;
    args.erase(it);
    return true;
}

bool Unknown(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') {
            tool::Error("unknown option " + a);
            return true;
        }
    return false;
}

// The record of an image file, through the image path; false with a message.
bool RecordOfImage(const std::string& path, std::vector<uint8_t>& record) {
    imageio::GreyImage image;
    if (!tool::ReadImage(path, image)) return false;
    if (!quorvane::ImagePathAcceptsSize(image.width, image.height)) {
        tool::Error(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                    " image; this size is not supported by feature extraction");
        return false;
    }
    static quorvane::WorkArea work;
    record.assign(quorvane::kRecordSize, 0);
    if (!quorvane::Succeeded(quorvane::PrepareAndExtract(work, image.pixels.data(), image.width, image.height, record.data()))) {
        tool::Error(path + ": feature extraction failed (fewer than 6 minutiae)");
        return false;
    }
    return true;
}

// JSON string of UTF-8 text without control characters (what ids and labels hold).
std::string Json(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

#if QUORVANE_HAVE_GALLERY

using quorvane::Gallery;
using quorvane::GalleryFailure;

std::unique_ptr<Gallery> OpenGallery(const std::string& path, Gallery::Access access) {
    GalleryFailure f;
    auto g = Gallery::Open(path, access, f);
    if (!g) tool::Error(f.message);
    return g;
}

int Fail(const GalleryFailure& f) {
    tool::Error(f.message);
    return 1;
}

int Create(std::vector<std::string>& args) {
    if (args.size() != 1 || Unknown(args)) return GalleryUsage();
    std::error_code ec;
    if (std::filesystem::exists(args[0], ec)) {
        tool::Error(args[0] + ": exists already (a gallery is created in a new file)");
        return 1;
    }
    if (!OpenGallery(args[0], Gallery::Access::kCreate)) return 1;
    std::printf("created %s\n", args[0].c_str());
    return 0;
}

int Add(std::vector<std::string>& args) {
    bool bad = false;
    std::optional<std::string> finger, image;
    TakeValue(args, "--finger", finger, bad);
    TakeValue(args, "--image", image, bad);
    const bool replace = TakeFlag(args, "--replace");
    const bool enroll = TakeFlag(args, "--enroll");
    tool::EnrollOptions enrollment;
    if (enroll && !enrollment.Take(args)) return 2;
    if (bad || Unknown(args)) return GalleryUsage();
    const int sources = (image ? 1 : 0) + (enroll ? 1 : 0) + (args.size() == 3 ? 1 : 0);
    if (args.size() < 2 || args.size() > 3 || sources != 1) return GalleryUsage();
    if (!enroll && enrollment.seedGiven) return GalleryUsage();
    auto g = OpenGallery(args[0], Gallery::Access::kWrite);
    if (!g) return 1;
    std::vector<uint8_t> bytes;
    if (image) {
        if (!RecordOfImage(*image, bytes)) return 1;
    } else if (enroll) {
        bytes.assign(512, 0);
        if (!tool::EnrollFinger(enrollment, bytes.data())) return 1;
    } else if (!tool::ReadFile(args[2], tool::kRecordFileLimit, "a template or record", bytes)) {
        return 1;
    }
    GalleryFailure f;
    if (!g->Add(args[1], bytes.data(), bytes.size(), finger, replace, f)) return Fail(f);
    std::printf("added %s\n", args[1].c_str());
    return 0;
}

int Import(std::vector<std::string>& args) {
    const bool replace = TakeFlag(args, "--replace");
    if (args.size() != 2 || Unknown(args)) return GalleryUsage();
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(args[1], ec)) {
        tool::Error(args[1] + ": not a folder");
        return 1;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(args[1], ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if ((p.extension() == ".tpl" || p.extension() == ".rec") && it->is_regular_file(ec)) files.push_back(p);
    }
    if (ec) {
        tool::Error(args[1] + ": " + ec.message());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<quorvane::GalleryNewEntry> entries;
    for (const fs::path& p : files) {
        quorvane::GalleryNewEntry e;
        e.id = p.stem().string();
        if (!entries.empty() && entries.back().id == e.id) {
            tool::Error(args[1] + ": both " + e.id + ".rec and " + e.id + ".tpl; nothing was imported");
            return 1;
        }
        if (!tool::ReadFile(p.string(), tool::kRecordFileLimit, "a template or record", e.bytes)) return 1;
        entries.push_back(std::move(e));
    }
    auto g = OpenGallery(args[0], Gallery::Access::kWrite);
    if (!g) return 1;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    GalleryFailure f;
    const size_t total = entries.size();
    const bool ok = g->AddAll(entries, replace, f, [&](size_t n) {
        if (terminal && (n % 64 == 0 || n == total)) std::fprintf(stderr, "\rimporting %zu/%zu", n, total);
    });
    if (terminal && total > 0) std::fputc('\n', stderr);
    if (!ok) {
        tool::Error(f.message);
        tool::Error("nothing was imported");
        return 1;
    }
    std::printf("imported %zu entries into %s\n", total, args[0].c_str());
    return 0;
}

std::string TimeText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#if defined(_WIN32)
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

int List(std::vector<std::string>& args) {
    if (args.size() != 1 || Unknown(args)) return GalleryUsage();
    auto g = OpenGallery(args[0], Gallery::Access::kRead);
    if (!g) return 1;
    std::vector<quorvane::GalleryEntryInfo> entries;
    GalleryFailure f;
    if (!g->List(entries, f)) return Fail(f);
    for (const auto& e : entries)
        std::printf("%s\t%s\t%d\t%s\n", e.id.c_str(), e.finger ? e.finger->c_str() : "-", e.quality,
                    TimeText(e.added).c_str());
    return 0;
}

int Remove(std::vector<std::string>& args) {
    if (args.size() != 2 || Unknown(args)) return GalleryUsage();
    auto g = OpenGallery(args[0], Gallery::Access::kWrite);
    if (!g) return 1;
    GalleryFailure f;
    if (!g->Remove(args[1], f)) return Fail(f);
    std::printf("removed %s\n", args[1].c_str());
    return 0;
}

#endif  // QUORVANE_HAVE_GALLERY

// Reads "--top K" and "--level L".
bool Number(const std::string& text, long lo, long hi, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= lo && value <= hi;
}

}  // namespace

int CmdGallery(int argc, char** argv) {
    if (argc < 1) return GalleryUsage();
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string what = argv[0];
#if QUORVANE_HAVE_GALLERY
    if (what == "create") return Create(args);
    if (what == "add") return Add(args);
    if (what == "import") return Import(args);
    if (what == "list") return List(args);
    if (what == "remove") return Remove(args);
    return GalleryUsage();
#else
    if (what != "create" && what != "add" && what != "import" && what != "list" && what != "remove") return GalleryUsage();
    tool::Error("galleries are not part of this build (it has no SQLite)");
    return 1;
#endif
}

int CmdIdentify(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    bool bad = false;
    std::optional<std::string> top, level;
    TakeValue(args, "--top", top, bad);
    TakeValue(args, "--level", level, bad);
    const bool json = TakeFlag(args, "--json");
    long k = 5, l = 3;
    if (top && !Number(*top, 1, 100000, k)) bad = true;
    if (level && !Number(*level, quorvane::kMinLevel, quorvane::kMaxLevel, l)) bad = true;
    if (bad || args.size() != 2 || Unknown(args)) return IdentifyUsage();
#if QUORVANE_HAVE_GALLERY
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tool::ReadImageBytes(args[1], bytes, error)) {
        tool::Error(args[1] + ": " + error);
        return 1;
    }
    // A record or a template by its size and header; anything else is an image.
    const bool recordLike = bytes.size() == quorvane::kRecordSize || bytes.size() == size_t{512};
    if (!recordLike || !quorvane::HeaderAccepted(bytes.data())) {
        if (recordLike) {
            tool::Error(args[1] + ": not a record or template (its first bytes are not \"30\" and \"0\" or \"1\")");
            return 1;
        }
        std::vector<uint8_t> record;
        if (!RecordOfImage(args[1], record)) return 1;
        bytes.swap(record);
    }
    auto g = OpenGallery(args[0], Gallery::Access::kRead);
    if (!g) return 1;
    std::vector<quorvane::GalleryCandidate> best;
    GalleryFailure f;
    if (!g->Identify(bytes.data(), bytes.size(), static_cast<size_t>(k), level ? static_cast<int32_t>(l) : 0, best, f)) {
        tool::Error(args[1] + ": " + f.message);
        return 1;
    }
    const int32_t threshold = Gallery::LevelThreshold(static_cast<int32_t>(l));
    bool reached = false;
    if (json) std::printf("[");
    for (size_t q = 0; q < best.size(); ++q) {
        const auto& c = best[q];
        reached = reached || c.score >= threshold;
        if (json)
            std::printf("%s{\"id\": %s, \"finger\": %s, \"score\": %d}", q ? ", " : "", Json(c.id).c_str(),
                        c.finger ? Json(*c.finger).c_str() : "null", c.score);
        else
            std::printf("%s %d\n", c.id.c_str(), c.score);
    }
    if (json) std::printf("]\n");
    return reached ? 0 : 1;
#else
    tool::Error("galleries are not part of this build (it has no SQLite)");
    return 1;
#endif
}

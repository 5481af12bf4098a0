// quorvane eval DIR [--report OUT] [--det log|probit] [--mode crop|scale] [--jobs N]: the
// standard evaluation of a folder of {finger}_{impression} images: genuine
// and impostor scores of the impression pairs and of an enrollment protocol,
// FMR and FNMR at the five security levels, the EER, score distributions and,
// with --report, a folder of numbers and pictures. The protocol is in
// eval/protocol.h, the fitting of large images in eval/fit_image.h.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <filesystem>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/feature_record.h"
#include "draw.h"
#include "eval/dataset.h"
#include "eval/fit_image.h"
#include "eval/protocol.h"
#include "eval/report.h"
#include "eval/results.h"
#include "extraction/image_path.h"
#include "fileio/file_io.h"
#include "imageio/image_io.h"
#include "match/match_many.h"
#include "match/matcher.h"
#include "parallel.h"
#include "template/consolidation.h"
#include "tool_io.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool IsTiff(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
}

struct ImageResult {
    bool read = false;
    std::string error;         // why the file could not be read
    int32_t width = 0, height = 0;
    bool recordMade = false;
    uint8_t record[quorvane::kRecordSize] = {};
    int32_t minutiae = 0;
    double readMs = 0.0;        // reading, decoding and fitting
    double pathMs = 0.0;        // the image path (PrepareAndExtract)
};

// The image the SDK is given, read and fitted.
bool LoadFitted(const std::string& path, eval::FitMode mode, imageio::GreyImage& fitted, int32_t& width,
                int32_t& height, std::string& error) {
    static std::mutex tiffLock;  // the TIFF reader sets library-wide handlers
    std::vector<uint8_t> bytes;
    if (!tool::ReadImageBytes(path, bytes, error)) return false;
    imageio::GreyImage image;
    bool ok;
    if (IsTiff(bytes)) {
        std::lock_guard<std::mutex> lock(tiffLock);
        ok = imageio::DecodeGrey(bytes.data(), bytes.size(), image, error);
    } else {
        ok = imageio::DecodeGrey(bytes.data(), bytes.size(), image, error);
    }
    if (!ok) return false;
    width = image.width;
    height = image.height;
    fitted = eval::FitImage(image, mode);
    return true;
}

void ExtractOne(const eval::DatasetImage& image, eval::FitMode mode, quorvane::WorkArea& area, ImageResult& out) {
    const auto start = std::chrono::steady_clock::now();
    imageio::GreyImage fitted;
    try {
        if (!LoadFitted(image.path, mode, fitted, out.width, out.height, out.error)) return;
    } catch (const std::bad_alloc&) {
        out.error = "out of memory";  // one huge image fails alone; the others go on
        return;
    }
    out.read = true;
    out.readMs = 1000.0 * Seconds(start);
    const auto path = std::chrono::steady_clock::now();
    out.recordMade =
        Succeeded(quorvane::PrepareAndExtract(area, fitted.pixels.data(), fitted.width, fitted.height, out.record));
    out.pathMs = 1000.0 * Seconds(path);
    out.minutiae = out.recordMade ? out.record[3] : 0;
}

// Scores comparisons grouped by reference: the reference is prepared once
// and every probe of its group scored against it.
void ScoreGroups(const std::vector<const uint8_t*>& references, const std::vector<const uint8_t*>& probes,
                 const std::vector<eval::Comparison>& comparisons, std::vector<int32_t>& scores, int jobs,
                 const char* label) {
    std::vector<std::vector<size_t>> groups(references.size());
    for (size_t c = 0; c < comparisons.size(); ++c)
        groups[static_cast<size_t>(comparisons[c].reference)].push_back(c);
    scores.assign(comparisons.size(), 0);
    tool::ParallelFor(references.size(), jobs, label, [&](size_t r, quorvane::WorkArea& area) {
        if (!references[r] || groups[r].empty()) return;
        quorvane::PreparedReference prepared(area);
        prepared.Prepare(references[r]);
        for (const size_t c : groups[r]) {
            const uint8_t* probe = probes[static_cast<size_t>(comparisons[c].probe)];
            scores[c] = probe ? prepared.Score(probe) : 0;
        }
    });
}

std::string Stem(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The genuine pair of median score, its matched minutiae joined; drawn tells
// whether there was one to draw.
bool DrawGenuinePair(const std::vector<eval::DatasetImage>& images, const std::vector<ImageResult>& results,
                     const eval::ProtocolResult& pairs, const std::vector<eval::Comparison>& comparisons,
                     eval::FitMode mode, const std::string& path, std::string& note, bool& drawn) {
    drawn = false;
    std::vector<size_t> genuine;
    for (size_t c = 0; c < comparisons.size(); ++c) {
        const eval::Comparison& cmp = comparisons[c];
        if (pairs.comparisons[c].genuine && results[static_cast<size_t>(cmp.reference)].recordMade &&
            results[static_cast<size_t>(cmp.probe)].recordMade)
            genuine.push_back(c);
    }
    if (genuine.empty()) {
        note = "no genuine pair with two records to draw";
        return true;
    }
    std::stable_sort(genuine.begin(), genuine.end(), [&](size_t a, size_t b) {
        return pairs.comparisons[a].score < pairs.comparisons[b].score;
    });
    const size_t chosen = genuine[(genuine.size() - 1) / 2];
    const eval::Comparison& cmp = comparisons[chosen];
    const ImageResult& a = results[static_cast<size_t>(cmp.reference)];
    const ImageResult& b = results[static_cast<size_t>(cmp.probe)];

    auto area = std::make_unique<quorvane::WorkArea>();
    imageio::GreyImage working[2];
    for (int k = 0; k < 2; ++k) {
        const eval::DatasetImage& image = images[static_cast<size_t>(k == 0 ? cmp.reference : cmp.probe)];
        imageio::GreyImage fitted;
        int32_t w = 0, h = 0;
        std::string error;
        if (!LoadFitted(image.path, mode, fitted, w, h, error) ||
            !Succeeded(quorvane::LoadWorkingImage(*area, fitted.pixels.data(), fitted.width, fitted.height, w, h))) {
            tool::Error(image.path + ": cannot be read again for the pair picture");
            return false;
        }
        working[k].width = w;
        working[k].height = h;
        working[k].pixels.assign(area->bytes, area->bytes + static_cast<size_t>(w) * static_cast<size_t>(h));
    }
    // Both records were made by extraction, so both decode.
    quorvane::MinutiaList listA{}, listB{};
    static_cast<void>(quorvane::DecodeRecord(a.record, listA, nullptr));
    static_cast<void>(quorvane::DecodeRecord(b.record, listB, nullptr));
    quorvane::MatcherTables& t = quorvane::MatcherTablesOf(*area);
    const int32_t score = quorvane::MatchWithPairs(t, a.record, b.record);
    std::vector<std::pair<int, int>> matched;
    for (int32_t k = 0; k < t.result.pairCount; ++k)
        matched.emplace_back(t.result.referenceIndex[k], t.result.probeIndex[k]);
    const std::string& nameA = images[static_cast<size_t>(cmp.reference)].name;
    const std::string& nameB = images[static_cast<size_t>(cmp.probe)].name;
    const std::string scoreText = std::to_string(std::min(score, 2047));
    const std::string pairsText = std::to_string(matched.size());
    const imageio::RgbImage picture = draw::WithCaption(
        draw::DrawMatchedPairs(working[0], listA, working[1], listB, matched, 2),
        {"left " + nameA + "   right " + nameB,
         "score " + scoreText + " (the median genuine pair)   " + pairsText + " paired minutiae"},
        2);
    if (!tool::WritePng(path, picture)) return false;
    drawn = true;
    note = "genuine_pair.png: " + Stem(nameA) + " against " + Stem(nameB) + ", score " + scoreText +
           " (median genuine), " + pairsText + " matched minutiae";
    return true;
}

// Makes the report folder where it is missing and tries a file in it.
bool ReportFolderWritable(const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return fileio::CheckWritableFolder(dir, error);
}

// The files of a report folder, as the report lists them.
constexpr const char* kReportFiles[] = {"summary.txt", "summary.json", "rates.csv", "scores.csv", "det.svg",
                                        "histogram_pairs.svg", "histogram_enroll.svg", "genuine_pair.png"};

struct ReportInputs {
    const std::vector<eval::DatasetImage>& images;
    const std::vector<ImageResult>& results;
    const std::vector<eval::Comparison>& pairList;
    eval::FitMode mode;
    eval::DetAxes det;
    const eval::EvalSummary& summary;
};

// Writes the report folder. The summary text goes into summary.txt with the
// report's own lines, which are also returned in lines. When every file is
// written, the report files of an earlier run that this one did not write
// (the pair picture, when there is no pair to draw) are removed, so that the
// folder holds one run. False, with messages, when a file cannot be written:
// then each report file is this run's or as it was.
bool WriteReport(const std::string& reportDir, const ReportInputs& in, const std::string& text, std::string& lines) {
    const std::filesystem::path dir(reportDir);
    auto pathOf = [&](const char* name) { return (dir / name).string(); };
    std::vector<std::string> written;
    auto incomplete = [&]() {
        std::string list;
        for (const std::string& f : written) list += " " + f;
        tool::Error(reportDir + ": the report is incomplete (written by this run:" +
                    (list.empty() ? std::string(" nothing") : list) + "; the other files are as they were)");
        return false;
    };

    std::string note;
    bool drawn = false;
    if (!DrawGenuinePair(in.images, in.results, in.summary.protocols[0], in.pairList, in.mode,
                         pathOf("genuine_pair.png"), note, drawn))
        return incomplete();
    if (drawn) written.push_back("genuine_pair.png");
    std::string listed;
    for (const char* name : kReportFiles)
        if (drawn || std::string(name) != "genuine_pair.png") listed += std::string(listed.empty() ? "" : " ") + name;
    lines = "\nreport " + reportDir + ": " + listed + "\n" + note + "\n";

    const eval::EvalSummary& s = in.summary;
    const std::pair<const char*, std::string> texts[] = {
        {"summary.txt", text + lines},
        {"summary.json", eval::SummaryJson(s)},
        {"rates.csv", eval::RatesCsv(s)},
        {"scores.csv", eval::ScoresCsv(s)},
        {"det.svg", eval::DetSvg(s, in.det)},
        {"histogram_pairs.svg", eval::HistogramSvg(s.protocols[0], eval::SetName(s.folder))},
        {"histogram_enroll.svg", eval::HistogramSvg(s.protocols[1], eval::SetName(s.folder))},
    };
    for (const auto& [name, content] : texts) {
        if (!tool::WriteFile(pathOf(name), content)) return incomplete();
        written.emplace_back(name);
    }
    for (const char* name : kReportFiles) {
        if (std::find(written.begin(), written.end(), name) != written.end()) continue;
        const std::filesystem::path stale = dir / name;
        std::error_code ec, missing;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(stale, missing)))
            std::filesystem::remove(stale, ec);
        if (ec) {
            tool::Error(stale.string() + ": an earlier run's file, not removed: " + ec.message());
            return false;
        }
    }
    return true;
}

int Eval(const cli::Parsed& args) {
    if (args.operands().size() != 1) return args.UsageError(args.operands().empty() ? "give a folder" : "one folder only");
    const std::string& folder = args.operands()[0];
    const std::string reportDir = args.Value("report");
    if (tool::IsStandardStream(reportDir)) return args.UsageError("--report takes a folder, not -");
    eval::FitMode mode = eval::FitMode::kCrop;
    const std::string m = args.Value("mode", "crop");
    if (m == "scale") mode = eval::FitMode::kScale;
    else if (m != "crop") return args.UsageError("--mode takes crop or scale");
    eval::DetAxes det = eval::DetAxes::kLog;
    const std::string d = args.Value("det", "log");
    if (d == "probit") det = eval::DetAxes::kProbit;
    else if (d != "log") return args.UsageError("--det takes log or probit");
    long long jobCount = tool::DefaultJobs();
    if (!args.Integer("jobs", 1, 256, jobCount)) return 2;
    const int jobs = static_cast<int>(jobCount);

    const auto start = std::chrono::steady_clock::now();
    std::vector<eval::DatasetImage> images;
    std::vector<std::string> skipped;
    std::string error;
    if (!eval::ListDataset(folder, images, error, &skipped)) {
        tool::Error(folder + ": " + error);
        return 1;
    }
    // The report folder must take files before hours of work go into it.
    if (!reportDir.empty() && !ReportFolderWritable(reportDir, error)) {
        tool::Error(reportDir + ": cannot write the report there: " + error);
        return 1;
    }

    eval::EvalSummary summary;
    summary.skippedFiles = std::move(skipped);
    summary.folder = folder;
    summary.mode = mode;
    summary.jobs = jobs;
    summary.images = static_cast<int64_t>(images.size());

    // Every image through the image path.
    std::vector<ImageResult> results(images.size());
    tool::ParallelFor(images.size(), jobs, "images", [&](size_t i, quorvane::WorkArea& area) {
        ExtractOne(images[i], mode, area, results[i]);
    });
    summary.timing.extractSeconds = Seconds(start);
    std::map<std::pair<int32_t, int32_t>, int64_t> sizes;
    std::vector<int32_t> minutiae;
    double readMs = 0.0, pathMs = 0.0;
    std::map<int64_t, int> fingers;
    size_t read = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageResult& r = results[i];
        fingers[images[i].finger] = 1;
        if (!r.read) {
            // An image that cannot be read or decoded fails as a blank one does.
            tool::Error(images[i].path + ": " + r.error + " (counted as a failed image)");
            ++summary.extractionFailures;
            summary.failedImages.push_back(Stem(images[i].name));
            continue;
        }
        ++read;
        ++sizes[{r.width, r.height}];
        readMs += r.readMs;
        pathMs += r.pathMs;
        if (r.recordMade) {
            minutiae.push_back(r.minutiae);
        } else {
            ++summary.extractionFailures;
            summary.failedImages.push_back(Stem(images[i].name));
        }
    }
    if (read == 0) {
        tool::Error(folder + ": none of its " + std::to_string(images.size()) + " images can be read");
        return 1;
    }
    summary.fingers = static_cast<int64_t>(fingers.size());
    summary.timing.readMs = readMs / static_cast<double>(read);
    summary.timing.extractCpuMs = pathMs / static_cast<double>(read);
    for (const auto& [size, count] : sizes) {
        if (!summary.sizes.empty()) summary.sizes += ", ";
        summary.sizes += std::to_string(size.first) + " x " + std::to_string(size.second);
        if (sizes.size() > 1) summary.sizes += " (" + std::to_string(count) + ")";
    }
    std::sort(minutiae.begin(), minutiae.end());
    summary.minutiae = eval::Describe(minutiae);

    std::vector<const uint8_t*> records(images.size(), nullptr);
    for (size_t i = 0; i < images.size(); ++i)
        if (results[i].recordMade) records[i] = results[i].record;

    // Impression pairs.
    auto phase = std::chrono::steady_clock::now();
    const eval::ImpressionPairs pairs = eval::MakeImpressionPairs(images);
    std::vector<eval::Comparison> pairList(pairs.genuine);
    pairList.insert(pairList.end(), pairs.impostor.begin(), pairs.impostor.end());
    std::vector<int32_t> scores;
    ScoreGroups(records, records, pairList, scores, jobs, "pairs");
    summary.timing.matchSeconds = Seconds(phase);
    eval::ProtocolResult pairResult;
    pairResult.key = "pairs";
    pairResult.title = "impression pairs (every two impressions; impostors: all impressions of different fingers)";
    for (size_t c = 0; c < pairList.size(); ++c) {
        const eval::Comparison& cmp = pairList[c];
        pairResult.comparisons.push_back({Stem(images[static_cast<size_t>(cmp.reference)].name),
                                          Stem(images[static_cast<size_t>(cmp.probe)].name), c < pairs.genuine.size(),
                                          scores[c]});
    }
    eval::Summarise(pairResult);

    // Enrollment: templates from impressions 1-3, verified against 4 and later.
    phase = std::chrono::steady_clock::now();
    const eval::EnrollmentProtocol enrollment = eval::MakeEnrollmentProtocol(images);
    std::vector<std::array<uint8_t, 512>> templates(enrollment.fingers.size());
    std::vector<const uint8_t*> templatePointers(enrollment.fingers.size(), nullptr);
    tool::ParallelFor(enrollment.fingers.size(), jobs, "enrollment", [&](size_t f, quorvane::WorkArea& area) {
        const eval::EnrolledFinger& finger = enrollment.fingers[f];
        const uint8_t* r[3];
        for (int k = 0; k < 3; ++k) {
            r[k] = records[static_cast<size_t>(finger.images[k])];
            if (!r[k]) return;
        }
        if (Succeeded(quorvane::ConsolidateEnrollment(area, templates[f].data(), r[0], r[1], r[2])))
            templatePointers[f] = templates[f].data();
    });
    summary.templates = static_cast<int64_t>(enrollment.fingers.size());
    for (const uint8_t* t : templatePointers)
        if (!t) ++summary.enrollFailures;
    std::vector<eval::Comparison> enrollList(enrollment.genuine);
    enrollList.insert(enrollList.end(), enrollment.impostor.begin(), enrollment.impostor.end());
    ScoreGroups(templatePointers, records, enrollList, scores, jobs, "verification");
    summary.timing.enrollSeconds = Seconds(phase);
    eval::ProtocolResult enrollResult;
    enrollResult.key = "enroll";
    enrollResult.title = "enrollment (template of impressions 1-3 against impressions 4-8)";
    for (size_t c = 0; c < enrollList.size(); ++c) {
        const eval::Comparison& cmp = enrollList[c];
        enrollResult.comparisons.push_back(
            {"template " + std::to_string(enrollment.fingers[static_cast<size_t>(cmp.reference)].finger),
             Stem(images[static_cast<size_t>(cmp.probe)].name), c < enrollment.genuine.size(), scores[c]});
    }
    eval::Summarise(enrollResult);

    summary.protocols.push_back(std::move(pairResult));
    summary.protocols.push_back(std::move(enrollResult));
    summary.timing.totalSeconds = Seconds(start);

    // The summary is printed whatever becomes of the report.
    const std::string text = eval::SummaryText(summary);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (reportDir.empty()) return 0;
    std::string lines;
    if (!WriteReport(reportDir, {images, results, pairList, mode, det, summary}, text, lines)) return 1;
    std::fputs(lines.c_str(), stdout);
    return 0;
}

constexpr cli::Option kOptions[] = {
    {"report", 0, "OUT",
     "write the numbers (summary.txt, summary.json, rates.csv, scores.csv) and pictures (det.svg, "
     "histogram_pairs.svg, histogram_enroll.svg, genuine_pair.png) into folder OUT",
     cli::Complete::kFolder},
    {"mode", 0, "MODE",
     "how images beyond 212 x 279 are fitted: crop (default: a 212 x 279 window on the print, pixels untouched) "
     "or scale (reduced to a 152 x 200 sensor image)",
     cli::Complete::kWords, "crop scale"},
    {"det", 0, "AXES", "the DET plot's axes: log (default) or probit (normal deviates)", cli::Complete::kWords,
     "log probit"},
    tool::kJobsOption,
};

}  // namespace

namespace tool {

const cli::Command kEvalCommand = {
    "eval",
    "error rates of a folder of FINGER_IMPRESSION images",
    "[--report OUT] [--det AXES] [--mode MODE] [--jobs N] DIR",
    "DIR holds FINGER_IMPRESSION.png images (or .pgm, .tif, .tiff), as the public\n"
    "FVC sets do. Scores every two impressions and an enrollment protocol\n"
    "(templates of impressions 1-3 against impressions 4 and later); prints FMR\n"
    "and FNMR at the five levels, the EER and the score distributions. The\n"
    "protocol in full: man quorvane-eval, docs/evaluation.md.",
    kOptions,
    "quorvane eval ../shared/datasets/fvc2002-db1b --report report-db1",
    Eval,
    cli::Complete::kFolder,
};

}  // namespace tool

// SPDX-License-Identifier: Apache-2.0
// quorvane eval DIR [--report OUT] [--det log|probit] [--mode crop|scale] [--jobs N]: the
// standard evaluation of a folder of {finger}_{impression} images: genuine
// and impostor scores of the impression pairs and of an enrollment protocol,
// FMR and FNMR at the five security levels, the EER, score distributions and,
// with --report, a folder of numbers and pictures. The protocol is in
// eval/protocol.h, the fitting of large images in eval/fit_image.h, the images
// read and extracted in eval_images.cpp, the report folder written in
// eval_report_folder.cpp.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "eval/dataset.h"
#include "eval/protocol.h"
#include "eval/report.h"
#include "eval/results.h"
#include "eval_images.h"
#include "eval_report_folder.h"
#include "match/match_many.h"
#include "parallel.h"
#include "template/consolidation.h"
#include "tool_io.h"

namespace {

using tool::ImageResult;
using tool::Stem;

// Measures error rates over a folder of finger images. Every image is extracted once, and the
// resulting records are used twice: scored against each other as impression pairs, and
// consolidated into templates that are scored against further impressions. Both rounds go through
// the same grouped scoring, and their labelled scores end up in one summary that is printed and,
// on request, written out as a report. Parallel steps write into arrays sized beforehand, each
// task to its own elements, and a null record or template pointer marks a failure through all
// later steps.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Scores comparisons grouped by reference: the reference is prepared once
// and every probe of its group scored against it.
void ScoreGroups(const std::vector<const uint8_t*>& references, const std::vector<const uint8_t*>& probes,
                 const std::vector<eval::Comparison>& comparisons, std::vector<int32_t>& scores, int jobs,
                 const char* label) {
    // Turns the comparison list into lists of indices by reference: comparisons (0,1), (0,2),
    // (1,2) give group 0 the indices 0 and 1, and group 1 the index 2. Scores can then go back to
    // their comparison's own position.
    std::vector<std::vector<size_t>> groups(references.size());
    for (size_t c = 0; c < comparisons.size(); ++c)
        groups[static_cast<size_t>(comparisons[c].reference)].push_back(c);
    // The zeros are also the result for comparisons whose reference is null, since their group is
    // skipped below.
    scores.assign(comparisons.size(), 0);
    // The unit of parallel work is a reference, not a comparison. A comparison sits in exactly one
    // group, so no two tasks write the same score and no lock is needed.
    tool::ParallelFor(references.size(), jobs, label, [&](size_t r, quorvane::WorkArea& area) {
        if (!references[r] || groups[r].empty()) return;
        // The prepared reference is built on the work area handed to this task, so it is kept
        // local to the task and not shared.
        quorvane::PreparedReference prepared(area);
        prepared.Prepare(references[r]);
        for (const size_t c : groups[r]) {
            const uint8_t* probe = probes[static_cast<size_t>(comparisons[c].probe)];
            // A probe without a record scores 0 rather than being dropped, so failed images stay
            // in the error rates.
            scores[c] = probe ? prepared.Score(probe) : 0;
        }
    });
}

// Options are checked first, then the folder is listed, and only then does the long work start.
// The exit status is 0 with the summary printed, 1 when the folder, all its images or the report
// fail, and 2 for a bad --jobs.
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
    if (!reportDir.empty() && !tool::ReportFolderWritable(reportDir, error)) {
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
    // Results are stored by image index, so their order follows the listing whatever order the
    // workers finish in.
    tool::ParallelFor(images.size(), jobs, "images", [&](size_t i, quorvane::WorkArea& area) {
        tool::ExtractOne(images[i], mode, area, results[i]);
    });
    // Wall time since the start of the run, so listing the folder and checking the report folder
    // are in it. The mean times per image further down are sums over images and do not shrink with
    // more jobs in the same way.
    summary.timing.extractSeconds = Seconds(start);
    std::map<std::pair<int32_t, int32_t>, int64_t> sizes;
    std::vector<int32_t> minutiae;
    double readMs = 0.0, pathMs = 0.0;
    // Used as a set: the keys are the distinct finger numbers and the value 1 means nothing.
    // Fingers are entered before the read check, so one with only unreadable images still counts.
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
        // From here on only readable images count: sizes and times cover them even when no record
        // was made, while the minutiae counts need a record.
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
    // Besides giving a clear message, this keeps the divisions by read below from dividing by
    // zero.
    if (read == 0) {
        tool::Error(folder + ": none of its " + std::to_string(images.size()) + " images can be read");
        return 1;
    }
    summary.fingers = static_cast<int64_t>(fingers.size());
    summary.timing.readMs = readMs / static_cast<double>(read);
    summary.timing.extractCpuMs = pathMs / static_cast<double>(read);
    // The map is ordered by width, then height. Counts are added only when sizes differ: "388 x
    // 374" alone, but "300 x 300 (5), 388 x 374 (80)" for a mixed folder.
    for (const auto& [size, count] : sizes) {
        if (!summary.sizes.empty()) summary.sizes += ", ";
        summary.sizes += std::to_string(size.first) + " x " + std::to_string(size.second);
        if (sizes.size() > 1) summary.sizes += " (" + std::to_string(count) + ")";
    }
    std::sort(minutiae.begin(), minutiae.end());
    summary.minutiae = eval::Describe(minutiae);

    // These pointers lead into results, which must not be resized from here on. Null stands for an
    // image without a record, and the list keeps one entry for each image so that comparison
    // indices fit it.
    std::vector<const uint8_t*> records(images.size(), nullptr);
    for (size_t i = 0; i < images.size(); ++i)
        if (results[i].recordMade) records[i] = results[i].record;

    // Impression pairs.
    auto phase = std::chrono::steady_clock::now();
    const eval::ImpressionPairs pairs = eval::MakeImpressionPairs(images);
    std::vector<eval::Comparison> pairList(pairs.genuine);
    // Genuine pairs come first, and the position alone tells the kinds apart later: with 2 genuine
    // and 3 impostor pairs, indices 0 and 1 are genuine, 2 to 4 impostor.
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
    // Both lists get their full size before the parallel step, so the addresses taken of templates
    // stay valid. An entry remains null until its consolidation succeeds.
    std::vector<const uint8_t*> templatePointers(enrollment.fingers.size(), nullptr);
    tool::ParallelFor(enrollment.fingers.size(), jobs, "enrollment", [&](size_t f, quorvane::WorkArea& area) {
        const eval::EnrolledFinger& finger = enrollment.fingers[f];
        const uint8_t* r[3];
        for (int k = 0; k < 3; ++k) {
            r[k] = records[static_cast<size_t>(finger.images[k])];
            // One missing record of the three ends this finger's enrollment. Its pointer stays
            // null, is counted as an enrollment failure below, and its comparisons score 0.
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
    // The scores vector is used again: ScoreGroups resizes and clears it, and the pair scores were
    // already copied into pairResult. References are templates here, while probes are still
    // indexed by image.
    ScoreGroups(templatePointers, records, enrollList, scores, jobs, "verification");
    summary.timing.enrollSeconds = Seconds(phase);
    eval::ProtocolResult enrollResult;
    enrollResult.key = "enroll";
    enrollResult.title = "enrollment (template of impressions 1-3 against impressions 4-8)";
    // The reference index counts enrolled fingers, not images, so its label comes from the finger
    // number; only the probe is looked up in images.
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
    // Flushed so that the summary is already out while the report is being written, or if that
    // fails.
    std::fflush(stdout);
    if (reportDir.empty()) return 0;
    std::string lines;
    // A failed report gives status 1 although the summary above was printed in full.
    if (!tool::WriteReport(reportDir, {images, results, pairList, mode, det, summary}, text, lines)) return 1;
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

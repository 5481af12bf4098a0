// SPDX-License-Identifier: Apache-2.0
// Writing an evaluation's report folder, and the picture of its median
// genuine pair.
#include "eval_report_folder.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "draw.h"
#include "extraction/image_path.h"
#include "fileio/file_io.h"
#include "match/matcher.h"
#include "tool_io.h"

namespace tool {

namespace {

// The files of a report folder, as the report lists them.
constexpr const char* kReportFiles[] = {"summary.txt", "summary.json", "rates.csv", "scores.csv", "det.svg",
                                        "histogram_pairs.svg", "histogram_enroll.svg", "genuine_pair.png"};

// The genuine pair of median score, its matched minutiae joined; drawn tells
// whether there was one to draw.
bool DrawGenuinePair(const std::vector<eval::DatasetImage>& images, const std::vector<ImageResult>& results,
                     const eval::ProtocolResult& pairs, const std::vector<eval::Comparison>& comparisons,
                     eval::FitMode mode, const std::string& path, std::string& note, bool& drawn) {
    // Cleared first so that each early return leaves it false. The return value reports failure
    // alone: having no pair to draw still returns true, with the reason in note.
    drawn = false;
    std::vector<size_t> genuine;
    // The two lists run in step: index c names the same pair in comparisons, which holds the image
    // indices, and in pairs.comparisons, which holds the score and the genuine flag. Keeping c
    // rather than a copy lets both be looked up later.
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
    // A stable sort leaves pairs of equal score in list order, so the same input gives the same
    // picture.
    std::stable_sort(genuine.begin(), genuine.end(), [&](size_t a, size_t b) {
        return pairs.comparisons[a].score < pairs.comparisons[b].score;
    });
    // The lower median: of 4 pairs index (4 - 1) / 2 = 1, the second lowest, and of 5 pairs index
    // 2, the middle one. The list is not empty here, so size() - 1 cannot wrap.
    const size_t chosen = genuine[(genuine.size() - 1) / 2];
    const eval::Comparison& cmp = comparisons[chosen];
    const ImageResult& a = results[static_cast<size_t>(cmp.reference)];
    const ImageResult& b = results[static_cast<size_t>(cmp.probe)];

    auto area = std::make_unique<quorvane::WorkArea>();
    imageio::GreyImage working[2];
    // The results carry records but no pixels, so both images are read again, reference first.
    // They must be fitted with the evaluation's mode, or the minutiae of the records would not lie
    // on the ridges drawn.
    for (int k = 0; k < 2; ++k) {
        const eval::DatasetImage& image = images[static_cast<size_t>(k == 0 ? cmp.reference : cmp.probe)];
        imageio::GreyImage fitted;
        int32_t w = 0, h = 0;
        std::string error;
        // w and h are used twice: LoadFitted sets them to the size as read, then LoadWorkingImage
        // replaces them with the working size, which the copy below relies on.
        if (!LoadFitted(image.path, mode, fitted, w, h, error) ||
            !Succeeded(quorvane::LoadWorkingImage(*area, fitted.pixels.data(), fitted.width, fitted.height, w, h))) {
            tool::Error(image.path + ": cannot be read again for the pair picture");
            return false;
        }
        working[k].width = w;
        working[k].height = h;
        // Copied out because the second image is loaded into the same area.
        working[k].pixels.assign(area->bytes, area->bytes + static_cast<size_t>(w) * static_cast<size_t>(h));
    }
    // Both records were made by extraction, so both decode.
    quorvane::MinutiaList listA{}, listB{};
    static_cast<void>(quorvane::DecodeRecord(a.record, listA, nullptr));
    static_cast<void>(quorvane::DecodeRecord(b.record, listB, nullptr));
    // The matcher's tables come from the same work area, so this has to follow the loop that
    // copies both pictures out of it.
    quorvane::MatcherTables& t = quorvane::MatcherTablesOf(*area);
    // Matched again to fill t.result with the index pairs. The reference goes first, which makes
    // referenceIndex point into listA and probeIndex into listB.
    const int32_t score = quorvane::MatchWithPairs(t, a.record, b.record);
    std::vector<std::pair<int, int>> matched;
    for (int32_t k = 0; k < t.result.pairCount; ++k)
        matched.emplace_back(t.result.referenceIndex[k], t.result.probeIndex[k]);
    const std::string& nameA = images[static_cast<size_t>(cmp.reference)].name;
    const std::string& nameB = images[static_cast<size_t>(cmp.probe)].name;
    // The caption and the note show at most 2047: a score of 2100 would read 2047.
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

}  // namespace

bool ReportFolderWritable(const std::string& dir, std::string& error) {
    std::error_code ec;
    // A folder that already exists sets no error, so it goes on to the write check like a new one.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return fileio::CheckWritableFolder(dir, error);
}

bool WriteReport(const std::string& reportDir, const ReportInputs& in, const std::string& text, std::string& lines) {
    const std::filesystem::path dir(reportDir);
    auto pathOf = [&](const char* name) { return (dir / name).string(); };
    // Names are added only after their file is written. The error message and the removal of old
    // files both depend on that.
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
    // The picture comes before the texts because summary.txt includes its note and a file list
    // that depends on drawn.
    if (!DrawGenuinePair(in.images, in.results, in.summary.protocols[0], in.pairList, in.mode,
                         pathOf("genuine_pair.png"), note, drawn))
        return incomplete();
    if (drawn) written.push_back("genuine_pair.png");
    std::string listed;
    for (const char* name : kReportFiles)
        if (drawn || std::string(name) != "genuine_pair.png") listed += std::string(listed.empty() ? "" : " ") + name;
    lines = "\nreport " + reportDir + ": " + listed + "\n" + note + "\n";

    const eval::EvalSummary& s = in.summary;
    // All the texts are built before the first is written, so the loop below does nothing but
    // write.
    const std::pair<const char*, std::string> texts[] = {
        {"summary.txt", text + lines},
        {"summary.json", eval::SummaryJson(s)},
        {"rates.csv", eval::RatesCsv(s)},
        {"scores.csv", eval::ScoresCsv(s)},
        {"det.svg", eval::DetSvg(s, in.det)},
        {"histogram_pairs.svg", eval::HistogramSvg(s.protocols[0], eval::SetName(s.folder))},
        {"histogram_enroll.svg", eval::HistogramSvg(s.protocols[1], eval::SetName(s.folder))},
    };
    // Stops at the first failure. If rates.csv fails, the message names summary.txt and
    // summary.json, preceded by genuine_pair.png when it was drawn.
    for (const auto& [name, content] : texts) {
        if (!tool::WriteFile(pathOf(name), content)) return incomplete();
        written.emplace_back(name);
    }
    // Reached only when every write succeeded, so a failed run removes nothing and the one name
    // that can be absent from written is genuine_pair.png.
    for (const char* name : kReportFiles) {
        if (std::find(written.begin(), written.end(), name) != written.end()) continue;
        const std::filesystem::path stale = dir / name;
        std::error_code ec, missing;
        // symlink_status does not follow links, so a symbolic link or a folder of this name is
        // left alone. A file that does not exist is not regular either and is passed over without
        // an error.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(stale, missing)))
            std::filesystem::remove(stale, ec);
        if (ec) {
            tool::Error(stale.string() + ": an earlier run's file, not removed: " + ec.message());
            return false;
        }
    }
    return true;
}

}  // namespace tool

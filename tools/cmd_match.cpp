// SPDX-License-Identifier: Apache-2.0
// quorvane match REF PROBE [--level L]: the score of two records or
// templates, and with --level the decision (exit 0 match, 1 no match).
// quorvane match --pairs FILE: the scores of many pairs in one run, on all
// cores, printed in the order of the list.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/template_header.h"
#include "cli/json.h"
#include "commands.h"
#include "core/work_area.h"
#include "match/match_many.h"
#include "match/matcher.h"
#include "parallel.h"
#include "quorvane/quorvane.h"
#include "tool_io.h"

namespace tool {

namespace {

// The comparisons of one reference handed to a thread at a time: enough to
// make preparing the reference cheap beside them, few enough to spread one
// reference with a long list of probes over every core.
constexpr size_t kPairsPerTask = 256;

int MatchOne(const cli::Parsed& args) {
    if (args.operands().size() != 2) return args.UsageError("give REFERENCE and PROBE");
    long long level = 0;
    if (!args.Integer("level", quorvane::kMinLevel, quorvane::kMaxLevel, level)) return 2;
    const std::string& referencePath = args.operands()[0];
    const std::string& probePath = args.operands()[1];
    std::vector<uint8_t> reference, probe;
    if (!ReadRecordOrTemplate(referencePath, reference) || !ReadRecordOrTemplate(probePath, probe)) return 1;
    // A work area of the tool's own in zero static storage, whose pages are
    // touched only as the matcher uses them: the exports' shared area is part
    // of the library state, which is built whole (300 KB written) on first use.
    static quorvane::WorkArea area;
    int32_t score = 0;
    quorvane::MatchRecords(area, reference.data(), probe.data(), &score);
    // The decision as Quorvane_MatchTemplate makes it: both headers accepted
    // (the loader checked them) and the score at least the level's threshold.
    const bool matched = level && score >= quorvane::kLevelThreshold[level];
    if (args.Has("json")) {
        cli::JsonObject json;
        json.String("reference", referencePath).String("probe", probePath).Int("score", score);
        if (level) {
            json.Int("level", level).Int("threshold", quorvane::kLevelThreshold[level]).Bool("match", matched);
        }
        cli::PrintJson(json);
    } else {
        std::printf("%d\n", score);
        if (level) std::printf("%s\n", matched ? "match" : "no match");
    }
    return level && !matched ? 1 : 0;
}

struct Pair {
    size_t reference, probe;  // indices into the files
};

// Reads the list: one "REFERENCE PROBE" a line; blank lines and lines
// starting with '#' are skipped. False, with a message naming the line, for
// anything else.
bool ReadPairs(const std::string& listPath, std::vector<std::string>& files, std::vector<Pair>& pairs) {
    std::vector<uint8_t> bytes;
    // A list of a million pairs of long paths still fits.
    if (!ReadFile(listPath, size_t{1} << 30, "a list of pairs", bytes)) return false;
    std::map<std::string, size_t> index;
    auto indexOf = [&](const std::string& path) {
        const auto [it, added] = index.emplace(path, files.size());
        if (added) files.push_back(path);
        return it->second;
    };
    const std::string text(bytes.begin(), bytes.end());
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            if (j > i) fields.push_back(line.substr(i, j - i));
            i = j;
        }
        if (fields.empty() || fields[0][0] == '#') continue;
        if (fields.size() != 2) {
            Error(InputName(listPath) + ":" + std::to_string(lineNumber) + ": expected \"REFERENCE PROBE\", found " +
                  std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s"));
            return false;
        }
        pairs.push_back({indexOf(fields[0]), indexOf(fields[1])});
    }
    return true;
}

int MatchPairs(const cli::Parsed& args) {
    if (!args.operands().empty()) return args.UsageError("--pairs takes the pairs from its file, not as operands");
    if (args.Has("level"))
        return args.UsageError("--level decides one pair; compare the scores of --pairs with its threshold");
    long long jobs = DefaultJobs();
    if (!args.Integer("jobs", 1, 256, jobs)) return 2;
    std::vector<std::string> files;
    std::vector<Pair> pairs;
    if (!ReadPairs(args.Value("pairs"), files, pairs)) return 1;

    // Each file once; one that cannot be used fails the pairs it is in.
    std::vector<std::vector<uint8_t>> records(files.size());
    std::vector<bool> loaded(files.size(), false);
    for (size_t f = 0; f < files.size(); ++f) loaded[f] = ReadRecordOrTemplate(files[f], records[f]);

    // Comparisons grouped by reference, in tasks of at most kPairsPerTask.
    std::vector<std::vector<size_t>> byReference(files.size());
    for (size_t p = 0; p < pairs.size(); ++p)
        if (loaded[pairs[p].reference] && loaded[pairs[p].probe]) byReference[pairs[p].reference].push_back(p);
    struct Task {
        size_t reference, first, count;  // pairs byReference[reference][first, first + count)
    };
    std::vector<Task> tasks;
    for (size_t r = 0; r < byReference.size(); ++r)
        for (size_t first = 0; first < byReference[r].size(); first += kPairsPerTask)
            tasks.push_back({r, first, std::min(kPairsPerTask, byReference[r].size() - first)});
    std::vector<int32_t> scores(pairs.size(), -1);
    ParallelFor(tasks.size(), static_cast<int>(jobs), "pairs", [&](size_t t, quorvane::WorkArea& area) {
        const Task& task = tasks[t];
        quorvane::PreparedReference prepared(area);
        prepared.Prepare(records[task.reference].data());
        for (size_t k = task.first; k < task.first + task.count; ++k) {
            const size_t p = byReference[task.reference][k];
            scores[p] = prepared.Score(records[pairs[p].probe].data());
        }
    });

    size_t failed = 0;
    std::vector<std::string> json;
    std::string text;
    for (size_t p = 0; p < pairs.size(); ++p) {
        if (scores[p] < 0) {
            ++failed;
            continue;
        }
        const std::string& reference = files[pairs[p].reference];
        const std::string& probe = files[pairs[p].probe];
        if (args.Has("json")) {
            json.push_back(
                cli::JsonObject().String("reference", reference).String("probe", probe).Int("score", scores[p]).Inline());
        } else {
            text += reference + " " + probe + " " + std::to_string(scores[p]) + "\n";
        }
    }
    if (args.Has("json")) {
        cli::JsonObject out;
        out.Int("pairs", static_cast<int64_t>(pairs.size())).Int("failed", static_cast<int64_t>(failed));
        out.Raw("scores", cli::JsonArrayLines(json));
        cli::PrintJson(out);
    } else {
        std::fputs(text.c_str(), stdout);
    }
    if (failed) {
        Error(std::to_string(failed) + " of " + std::to_string(pairs.size()) +
              " pairs not scored (their files are named above)");
        return 1;
    }
    return 0;
}

int Match(const cli::Parsed& args) { return args.Has("pairs") ? MatchPairs(args) : MatchOne(args); }

constexpr cli::Option kOptions[] = {
    {"level", 0, "L", "also decide at security level L (1..5): print \"match\" or \"no match\" and exit 0 or 1",
     cli::Complete::kWords, "1 2 3 4 5"},
    {"pairs", 0, "FILE",
     "score every \"REFERENCE PROBE\" line of FILE (- standard input); prints \"REFERENCE PROBE SCORE\" lines in "
     "the same order",
     cli::Complete::kFile},
    kJobsOption,
    kJsonOption,
};

}  // namespace

const cli::Command kMatchCommand = {
    "match",
    "print the score of two records or templates (and the decision at a level)",
    "[--level L] [--json] REFERENCE PROBE\n--pairs FILE [--jobs N] [--json]",
    "Compares two 370-byte feature records or 512-byte templates (- standard\n"
    "input): the score 0..2047, and with --level the decision the export makes\n"
    "(thresholds 130, 150, 170, 185, 200 for levels 1 to 5).",
    kOptions,
    "quorvane match 101.tpl 101_4.rec --level 3 && echo accepted\n"
    "quorvane match --pairs pairs.txt --jobs 8 > scores.txt",
    Match,
};

}  // namespace tool

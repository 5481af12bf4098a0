// SPDX-License-Identifier: Apache-2.0
// summary.json: the whole summary of an evaluation as one JSON object.
#include "eval/report.h"

#include <cstdint>
#include <string>
#include <vector>

#include "eval/dataset.h"
#include "eval/format.h"
#include "eval/report_parts.h"

namespace eval {

namespace {

// Builds the JSON summary by appending text piece by piece, with no JSON library, so every comma
// and bracket is placed by hand. SummaryJson writes the run's totals and timings first and then
// one object per protocol, while the small helpers turn strings, distributions, rates and FMR
// limits into JSON values. A figure that lacks the comparisons it needs becomes null, not a
// misleading 0. Protocols must already have been through Summarise, because only stored results
// are printed here, apart from the two shares at 170.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += Format("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A count of 0 does not turn into null here; the other fields are printed as they stand.
std::string JsonDistribution(const Distribution& d) {
    return Format("{\"count\": %lld, \"mean\": %.3f, \"min\": %d, \"p5\": %d, \"p25\": %d, \"median\": %d, "
                  "\"p75\": %d, \"p95\": %d, \"max\": %d}",
                  static_cast<long long>(d.count), d.mean, d.min, d.p5, d.p25, d.median, d.p75, d.p95, d.max);
}

// A rate of count comparisons, or JSON null (CSV: an empty field) of none.
std::string JsonRate(double rate, int64_t count) { return count > 0 ? Format("%.6f", rate) : "null"; }

// The separator goes before each item but the first, so an empty list gives [] and no comma
// trails.
std::string JsonStrings(const std::vector<std::string>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + JsonString(list[i]);
    return out + "]";
}

// {"fnmr": ..., "threshold": ..., "fmr": ...} of an FMR limit, or null.
std::string JsonFmrLimit(const FmrLimit& f) {
    // Without a defined limit the rates in f.at have no meaning and are not read.
    if (!f.defined) return "null";
    return Format("{\"fnmr\": %.6f, \"threshold\": %d, \"fmr\": %.6f, \"false_non_matches\": %lld, "
                  "\"false_matches\": %lld}",
                  f.at.fnmr, f.at.threshold, f.at.fmr, static_cast<long long>(f.at.falseNonMatches),
                  static_cast<long long>(f.at.falseMatches));
}

}  // namespace

std::string SummaryJson(const EvalSummary& s) {
    std::string out = "{\n";
    out += "  \"folder\": " + JsonString(s.folder) + ",\n";
    // The mode name is put between quotes without escaping, so FitModeName must return text free
    // of quotes and backslashes.
    out += Format("  \"mode\": \"%s\",\n  \"jobs\": %d,\n", FitModeName(s.mode), s.jobs);
    out += Format("  \"images\": %lld,\n  \"fingers\": %lld,\n", static_cast<long long>(s.images),
                  static_cast<long long>(s.fingers));
    out += "  \"sizes\": " + JsonString(s.sizes) + ",\n";
    out += "  \"skipped_files\": " + JsonStrings(s.skippedFiles) + ",\n";
    out += Format("  \"extraction_failures\": %lld,\n", static_cast<long long>(s.extractionFailures));
    out += "  \"failed_images\": " + JsonStrings(s.failedImages) + ",\n";
    out += "  \"minutiae\": " + JsonDistribution(s.minutiae) + ",\n";
    out += Format("  \"templates\": %lld,\n  \"enroll_failures\": %lld,\n", static_cast<long long>(s.templates),
                  static_cast<long long>(s.enrollFailures));
    const Timing& t = s.timing;
    // These are totals in seconds for whole stages, whereas the next object holds mean
    // milliseconds per image.
    out += Format("  \"seconds\": {\"images\": %.4f, \"pairs\": %.4f, \"enrollment\": %.4f, \"total\": %.4f},\n",
                  t.extractSeconds, t.matchSeconds, t.enrollSeconds, t.totalSeconds);
    out += Format("  \"ms_per_image\": {\"reading\": %.4f, \"image_path\": %.4f},\n", t.readMs, t.extractCpuMs);
    out += "  \"protocols\": [\n";
    for (size_t i = 0; i < s.protocols.size(); ++i) {
        const ProtocolResult& p = s.protocols[i];
        out += "    {\n      \"key\": " + JsonString(p.key) + ",\n      \"title\": " + JsonString(p.title) + ",\n";
        out += Format("      \"genuine_comparisons\": %llu,\n      \"impostor_comparisons\": %llu,\n",
                      Count(p.scores.genuine()), Count(p.scores.impostor()));
        out += "      \"levels\": [\n";
        // Levels count from 1 but the array from 0, so level 1 reads levels[0]. The comma is left
        // out after the last level, as JSON allows no trailing one.
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            out += Format("        {\"level\": %d, \"threshold\": %d, \"fmr\": %s, \"fnmr\": %s, "
                          "\"false_matches\": %lld, \"false_non_matches\": %lld}%s\n",
                          level, r.threshold, JsonRate(r.fmr, r.impostors).c_str(),
                          JsonRate(r.fnmr, r.genuines).c_str(), static_cast<long long>(r.falseMatches),
                          static_cast<long long>(r.falseNonMatches), level < kLevels ? "," : "");
        }
        out += "      ],\n";
        // Both branches must end in a comma, because further members follow.
        if (p.eer.defined)
            out += Format("      \"eer\": {\"eer\": %.6f, \"low\": %.6f, \"high\": %.6f, \"t1\": %d, \"t2\": %d, "
                          "\"rule\": \"FVC: midpoint of [low, high] at t1 or t2\"},\n",
                          p.eer.eer, p.eer.low, p.eer.high, p.eer.t1, p.eer.t2);
        else
            out += "      \"eer\": null,\n";
        out += "      \"fmr100\": " + JsonFmrLimit(p.fmr100) + ",\n";
        out += "      \"fmr1000\": " + JsonFmrLimit(p.fmr1000) + ",\n";
        out += "      \"zero_fmr\": " + JsonFmrLimit(p.zeroFmr) + ",\n";
        out += "      \"genuine\": " + JsonDistribution(p.genuine) + ",\n";
        out += "      \"impostor\": " + JsonDistribution(p.impostor) + ",\n";
        // FractionAtLeast is called even for an empty list, since arguments are evaluated before
        // JsonRate can choose null. The number in each key and the one in its call have to change
        // together.
        const std::vector<int32_t>& g = p.scores.genuine();
        const std::vector<int32_t>& im = p.scores.impostor();
        out += "      \"genuine_at_least_170\": " +
               JsonRate(FractionAtLeast(g, 170), static_cast<int64_t>(g.size())) + ",\n";
        out += "      \"impostor_at_least_170\": " +
               JsonRate(FractionAtLeast(im, 170), static_cast<int64_t>(im.size())) + "\n";
        // With two protocols the first closes with a comma and the second without; an empty list
        // leaves an empty array.
        out += i + 1 < s.protocols.size() ? "    },\n" : "    }\n";
    }
    out += "  ]\n}\n";
    return out;
}

}  // namespace eval

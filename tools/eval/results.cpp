// SPDX-License-Identifier: Apache-2.0
#include "eval/results.h"

#include <cstdio>
#include <utility>

#include "core/template_header.h"
#include "eval/format.h"

namespace eval {

namespace {

// Turns the raw comparisons of a protocol into its error figures, and a finished summary into the
// text for the reader. Summarise has to run on each protocol first: it splits the scores by class,
// builds the score set and derives the other figures from it. SummaryText then only formats what
// is stored, going from the images and timings to one block per protocol. The helpers before them
// write rates as percentages, with n/a where a rate has no comparisons behind it.
std::string Percent(double rate) { return Format("%.2f%%", 100.0 * rate); }

// A rate of count comparisons: n/a of none.
std::string Percent(double rate, int64_t count) { return count > 0 ? Percent(rate) : "n/a"; }

// Up to eight names, then "...".
std::string FewNames(const std::vector<std::string>& names) {
    // Ten names print as the first eight and " ...", while exactly eight print without the dots.
    std::string out;
    for (size_t i = 0; i < names.size() && i < 8; ++i) out += (i ? " " : "") + names[i];
    if (names.size() > 8) out += " ...";
    return out;
}

// The label is padded to 8 characters, the length of "impostor", so the genuine and impostor rows
// line up.
std::string Line(const char* label, const Distribution& d) {
    return Format("  %-8s n %-6lld mean %7.1f  min %4d  p5 %4d  p25 %4d  median %4d  p75 %4d  p95 %4d  max %4d\n",
                  label, static_cast<long long>(d.count), d.mean, d.min, d.p5, d.p25, d.median, d.p75, d.p95,
                  d.max);
}

// "  FMR100 2.50% (t 77, FMR 0.97%), FMR1000 ..., ZeroFMR 3.57% (t 125)", each
// n/a without both classes.
std::string FmrLimitsLine(const ProtocolResult& p) {
    // Pointers avoid copying the limits and also let the loop recognise zeroFmr by its address.
    // That entry prints no FMR, since its limit is already 0.
    const std::pair<const char*, const FmrLimit*> figures[] = {
        {"FMR100", &p.fmr100}, {"FMR1000", &p.fmr1000}, {"ZeroFMR", &p.zeroFmr}};
    std::string out;
    for (const auto& [name, f] : figures) {
        out += out.empty() ? "  " : ", ";
        if (!f->defined)
            out += Format("%s n/a", name);
        else if (f == &p.zeroFmr)
            out += Format("%s %s (t %d)", name, Percent(f->at.fnmr).c_str(), f->at.threshold);
        else
            out += Format("%s %s (t %d, FMR %s)", name, Percent(f->at.fnmr).c_str(), f->at.threshold,
                          Percent(f->at.fmr).c_str());
    }
    return out + "\n";
}

}  // namespace

// Everything derived is assigned afresh from comparisons, so a second call after they change
// replaces the old figures. The score set must come first, because every later step reads it.
void Summarise(ProtocolResult& result) {
    std::vector<int32_t> genuine, impostor;
    // The conditional picks the vector itself, not a copy, so push_back lands in the right class.
    for (const ScoredComparison& c : result.comparisons) (c.genuine ? genuine : impostor).push_back(c.score);
    // The local vectors are moved from here; later steps must read the scores through
    // result.scores.
    result.scores = ScoreSet(std::move(genuine), std::move(impostor));
    result.eer = EqualErrorRate(result.scores);
    // The threshold table is indexed by the level itself, but levels by level - 1.
    for (int32_t level = 1; level <= kLevels; ++level)
        result.levels[level - 1] = result.scores.At(quorvane::kLevelThreshold[level]);
    // The limit is passed as a ratio of integers: 1 of 100 is 1 %, 1 of 1000 is 0.1 %, and 0 of 1
    // allows no false match.
    result.fmr100 = LowestFnmrAtFmr(result.scores, 1, 100);
    result.fmr1000 = LowestFnmrAtFmr(result.scores, 1, 1000);
    result.zeroFmr = LowestFnmrAtFmr(result.scores, 0, 1);
    result.genuine = Describe(result.scores.genuine());
    result.impostor = Describe(result.scores.impostor());
}

std::string SummaryText(const EvalSummary& s) {
    std::string out;
    out += Format("quorvane eval %s\n", s.folder.c_str());
    out += Format("images %lld (%lld fingers), %s; fitted by %s, %d threads\n", static_cast<long long>(s.images),
                  static_cast<long long>(s.fingers), s.sizes.c_str(),
                  s.mode == FitMode::kCrop ? "crop (212 x 279 around the foreground)"
                                           : "scale (sensor-shaped window to 152 x 200, then resampled)",
                  s.jobs);
    if (!s.skippedFiles.empty())
        out += Format("skipped %llu file%s not named FINGER_IMPRESSION.png (.pgm, .tif, .tiff): %s\n",
                      static_cast<unsigned long long>(s.skippedFiles.size()), s.skippedFiles.size() == 1 ? "" : "s",
                      FewNames(s.skippedFiles).c_str());
    // Records are what remains after failures: 80 images with 2 failures print as "records 78,
    // failed 2".
    out += Format("records %lld, failed %lld", static_cast<long long>(s.images - s.extractionFailures),
                  static_cast<long long>(s.extractionFailures));
    if (!s.failedImages.empty()) out += " (" + FewNames(s.failedImages) + ")";
    out += Format("; minutiae per record mean %.1f, min %d, median %d, max %d\n", s.minutiae.mean, s.minutiae.min,
                  s.minutiae.median, s.minutiae.max);
    // Stays 0 when the run has no protocol with the key "pairs"; the time line then reports 0
    // pairs.
    size_t pairs = 0;
    for (const ProtocolResult& p : s.protocols)
        if (p.key == "pairs") pairs = p.comparisons.size();
    const Timing& t = s.timing;
    // The speed is pairs divided by matching time, so 500 pairs in 0.25 s give 2000 a second. A
    // time of 0 prints a speed of 0 instead of dividing by zero.
    out += Format("time: images %.2f s (each: reading %.2f ms, image path %.2f ms), %llu pairs %.2f s (%.0f a "
                  "second), enrollment %.2f s, total %.2f s\n",
                  t.extractSeconds, t.readMs, t.extractCpuMs, static_cast<unsigned long long>(pairs), t.matchSeconds,
                  t.matchSeconds > 0 ? static_cast<double>(pairs) / t.matchSeconds : 0.0, t.enrollSeconds,
                  t.totalSeconds);
    for (const ProtocolResult& p : s.protocols) {
        out += Format("\n%s: %llu genuine, %llu impostor comparisons\n", p.title.c_str(),
                      static_cast<unsigned long long>(p.scores.genuine().size()),
                      static_cast<unsigned long long>(p.scores.impostor().size()));
        if (p.key == "enroll")
            out += Format("  templates %lld, failed to enroll %lld (their comparisons score 0)\n",
                          static_cast<long long>(s.templates), static_cast<long long>(s.enrollFailures));
        out += "  level  threshold  FMR                    FNMR\n";
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            // The counts are formatted on their own first so that "(3/310)" can be padded as one
            // column, matching the header above. The temporary strings live until the outer Format
            // call has finished, which keeps their c_str() pointers valid.
            out += Format("  %-5d  %-9d  %-7s %-14s %-7s %s\n", level, r.threshold, Percent(r.fmr, r.impostors).c_str(),
                          Format("(%lld/%lld)", static_cast<long long>(r.falseMatches),
                                 static_cast<long long>(r.impostors))
                              .c_str(),
                          Percent(r.fnmr, r.genuines).c_str(),
                          Format("(%lld/%lld)", static_cast<long long>(r.falseNonMatches),
                                 static_cast<long long>(r.genuines))
                              .c_str());
        }
        if (p.eer.defined)
            out += Format("  EER %s (between %s and %s; t1 %d, t2 %d)\n", Percent(p.eer.eer).c_str(),
                          Percent(p.eer.low).c_str(), Percent(p.eer.high).c_str(), p.eer.t1, p.eer.t2);
        else
            out += "  EER undefined (no genuine or no impostor comparisons)\n";
        out += FmrLimitsLine(p);
        out += Line("genuine", p.genuine);
        out += Line("impostor", p.impostor);
    }
    return out;
}

}  // namespace eval

/*
 * Turns the results of an evaluation into the texts of its report: a JSON summary, two CSV files
 * and two kinds of SVG picture. Each public function reads the results through a const reference,
 * appends to one string and returns it, so the functions share no state and can be called in any
 * order. Small helpers in front of them escape text for each format and decide how a missing rate
 * is shown. The DET plot maps rates to positions through RateAxis, while the histogram bins the
 * raw scores itself.
 */
#include "eval/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "api/template_header.h"
#include "eval/dataset.h"
#include "eval/format.h"
#include "eval/label_layout.h"
#include "eval/normal_deviate.h"

namespace eval {

namespace {

// Quotes a string for JSON. Bytes from 0x20 up other than the quote and the backslash pass
// unchanged, so UTF-8 text stays as it is. The casts to unsigned char matter where char is signed:
// a UTF-8 byte would be negative there and be taken for a control character.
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

// Quotes a field when it holds a comma, a quote or a newline, and doubles the quotes inside: a,"b"
// becomes "a,""b""". Other fields, the empty one included, are returned as they are.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Escapes text that stands between SVG tags. Quotes are left alone, so the result does not fit
// inside an attribute value. Working character by character keeps the ampersand of an entity just
// written from being escaped again.
std::string XmlText(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// The cast of the count matches %lld whatever type int64_t is on the platform; the same holds for
// the other casts to long long in this code.
std::string JsonDistribution(const Distribution& d) {
    return Format("{\"count\": %lld, \"mean\": %.3f, \"min\": %d, \"p5\": %d, \"p25\": %d, \"median\": %d, "
                  "\"p75\": %d, \"p95\": %d, \"max\": %d}",
                  static_cast<long long>(d.count), d.mean, d.min, d.p5, d.p25, d.median, d.p75, d.p95, d.max);
}

// The size as the type that %llu expects, since size_t differs between platforms.
unsigned long long Count(const std::vector<int32_t>& v) { return static_cast<unsigned long long>(v.size()); }

// A rate of count comparisons, or JSON null (CSV: an empty field) of none.
std::string JsonRate(double rate, int64_t count) { return count > 0 ? Format("%.6f", rate) : "null"; }
// The count decides, not the rate: a rate of 0 over 5 comparisons gives 0.000000, while a count of
// 0 gives the empty field whatever the rate holds.
std::string CsvRate(double rate, int64_t count) { return count > 0 ? Format("%.6f", rate) : ""; }

// The separator goes before each element but the first, so an empty list gives [] and no comma is
// left at the end.
std::string JsonStrings(const std::vector<std::string>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + JsonString(list[i]);
    return out + "]";
}

// {"fnmr": ..., "threshold": ..., "fmr": ...} of an FMR limit, or null.
std::string JsonFmrLimit(const FmrLimit& f) {
    // Must come first: the numbers in f.at are meant to be read only when the limit is defined.
    if (!f.defined) return "null";
    return Format("{\"fnmr\": %.6f, \"threshold\": %d, \"fmr\": %.6f, \"false_non_matches\": %lld, "
                  "\"false_matches\": %lld}",
                  f.at.fnmr, f.at.threshold, f.at.fmr, static_cast<long long>(f.at.falseNonMatches),
                  static_cast<long long>(f.at.falseMatches));
}

// Width of a character of an 11-pixel tick label (digits, "." and "%"), generously.
constexpr double kTickCharWidth = 7.0;

// Colours and dashes are picked by the same index, the protocol's position modulo 4, so both
// arrays need four entries.
const char* const kCurveColours[] = {"#1f5fbf", "#c0392b", "#2e8b57", "#8e44ad"};
// Each pattern starts with a space because it is inserted directly behind the closing quote of the
// attribute before it. The empty first entry gives a solid line.
const char* const kCurveDashes[] = {"", " stroke-dasharray=\"7 4\"", " stroke-dasharray=\"2 3\"",
                                    " stroke-dasharray=\"9 3 2 3\""};
// These two must stay green and red, because the histogram's title names the classes by those
// words.
constexpr const char* kGenuineColour = "#2e8b57";
constexpr const char* kImpostorColour = "#c0392b";

}  // namespace

// Builds the JSON by hand, in a fixed order of members. Each piece writes its own comma, so the
// last member of an object must go without one; a member added at the end of an object needs the
// comma moved. Free text has to pass through JsonString.
std::string SummaryJson(const EvalSummary& s) {
    std::string out = "{\n";
    out += "  \"folder\": " + JsonString(s.folder) + ",\n";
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
        // Levels count from 1, but the levels array starts at 0, hence the index level - 1.
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            // Each rate has its own count: FMR depends on the impostors and FNMR on the genuine
            // comparisons. With impostors alone, fmr is a number and fnmr is null.
            out += Format("        {\"level\": %d, \"threshold\": %d, \"fmr\": %s, \"fnmr\": %s, "
                          "\"false_matches\": %lld, \"false_non_matches\": %lld}%s\n",
                          level, r.threshold, JsonRate(r.fmr, r.impostors).c_str(),
                          JsonRate(r.fnmr, r.genuines).c_str(), static_cast<long long>(r.falseMatches),
                          static_cast<long long>(r.falseNonMatches), level < kLevels ? "," : "");
        }
        out += "      ],\n";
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
        const std::vector<int32_t>& g = p.scores.genuine();
        const std::vector<int32_t>& im = p.scores.impostor();
        // FractionAtLeast is called for an empty list too; JsonRate then looks at the size and
        // writes null instead of its result.
        out += "      \"genuine_at_least_170\": " +
               JsonRate(FractionAtLeast(g, 170), static_cast<int64_t>(g.size())) + ",\n";
        // The last member of the protocol's object, so it ends without a comma.
        out += "      \"impostor_at_least_170\": " +
               JsonRate(FractionAtLeast(im, 170), static_cast<int64_t>(im.size())) + "\n";
        // JSON allows no comma after the last element, so the last protocol closes with a bare
        // brace.
        out += i + 1 < s.protocols.size() ? "    },\n" : "    }\n";
    }
    out += "  ]\n}\n";
    return out;
}

// Writes three tables into one text, each with its own header and parted by an empty line. A
// reader has to split at the empty lines, as the tables differ in their columns. A protocol gets
// kLevels rows in the first table, one in the second and three in the third.
std::string RatesCsv(const EvalSummary& s) {
    std::string out = "protocol,level,threshold,fmr,fnmr,false_matches,impostors,false_non_matches,genuines\n";
    for (const ProtocolResult& p : s.protocols) {
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            // The order of the arguments must follow the header line. The two counts of
            // comparisons are written beside the errors, so an empty rate can be told by its count
            // of 0.
            out += Format("%s,%d,%d,%s,%s,%lld,%lld,%lld,%lld\n", p.key.c_str(), level, r.threshold,
                          CsvRate(r.fmr, r.impostors).c_str(), CsvRate(r.fnmr, r.genuines).c_str(),
                          static_cast<long long>(r.falseMatches), static_cast<long long>(r.impostors),
                          static_cast<long long>(r.falseNonMatches), static_cast<long long>(r.genuines));
        }
    }
    out += "\nprotocol,eer,eer_low,eer_high,t1,t2\n";
    for (const ProtocolResult& p : s.protocols) {
        // An undefined EER still gets a row: the five commas leave five empty fields after the
        // key, which keeps the six columns of the header.
        if (p.eer.defined)
            out += Format("%s,%.6f,%.6f,%.6f,%d,%d\n", p.key.c_str(), p.eer.eer, p.eer.low, p.eer.high, p.eer.t1,
                          p.eer.t2);
        else
            out += p.key + ",,,,,\n";  // no genuine or no impostor comparisons
    }
    out += "\nprotocol,figure,fnmr,threshold,fmr\n";
    for (const ProtocolResult& p : s.protocols) {
        // The pointers refer to members of p, which outlive the loop below, so no limit is copied.
        const std::pair<const char*, const FmrLimit*> figures[] = {
            {"FMR100", &p.fmr100}, {"FMR1000", &p.fmr1000}, {"ZeroFMR", &p.zeroFmr}};
        for (const auto& [name, f] : figures) {
            // Without a defined limit the row keeps the key and the figure's name, and three
            // commas fill up the five columns.
            if (f->defined)
                out += Format("%s,%s,%.6f,%d,%.6f\n", p.key.c_str(), name, f->at.fnmr, f->at.threshold, f->at.fmr);
            else
                out += p.key + "," + name + ",,,\n";
        }
    }
    return out;
}

// Writes one row for each comparison, protocol by protocol and in the order in which the
// comparisons are stored. The reference and the probe go through CsvField because a comma in one
// of them would shift the score into another column.
std::string ScoresCsv(const EvalSummary& s) {
    std::string out = "protocol,kind,reference,probe,score\n";
    for (const ProtocolResult& p : s.protocols)
        for (const ScoredComparison& c : p.comparisons)
            out += p.key + (c.genuine ? ",genuine," : ",impostor,") + CsvField(c.reference) + "," +
                   CsvField(c.probe) + Format(",%d\n", c.score);
    return out;
}

namespace {

// Where a rate lies along one DET axis, as a distance from the axis' origin
// (the frame's left or bottom side). Rates of 0 cannot lie on a logarithmic
// or normal-deviate scale: they get a strip of their own inside the frame,
// before the scale starts, marked "0"; on normal-deviate axes rates of 1 get
// one at the far end, marked "100%".
struct RateAxis {
    DetAxes kind = DetAxes::kLog;
    // Must be negative, since Unit divides by it on logarithmic axes. DetSvg keeps it between -6
    // and -2.
    int lowExp = -2;          // the scale starts at 10^lowExp
    double length = 440;      // of the frame side
    double strip = 26;        // each strip's width

    double Low() const { return std::pow(10.0, lowExp); }
    // The normal deviate of 1 is infinite, so that scale stops as far below 1 as it starts above
    // 0: with lowExp -3 it runs from 0.001 to 0.999.
    double High() const { return kind == DetAxes::kLog ? 1.0 : 1.0 - Low(); }
    double ScaleStart() const { return strip; }
    // With the default sizes the logarithmic scale covers 26 to 440, and the normal-deviate one 26
    // to 414, which leaves room for the strip at the far end.
    double ScaleEnd() const { return kind == DetAxes::kLog ? length : length - strip; }
    // Needs a rate above 0, which Position ensures. On a logarithmic axis with lowExp -3, a rate
    // of 0.1 gives (-1 + 3) / 3 = 0.667.
    double Unit(double rate) const {  // 0 at Low(), 1 at High()
        if (kind == DetAxes::kLog) return (std::log10(rate) - lowExp) / -lowExp;
        const double z0 = NormalDeviate(Low()), z1 = NormalDeviate(High());
        return (NormalDeviate(rate) - z0) / (z1 - z0);
    }
    // Handles the strips first, then the scale. On a logarithmic axis with lowExp -3, a rate of 0
    // lies at 13, the middle of the strip, and 0.01 at 26 + 0.333 * 414 = 164.
    double Position(double rate) const {
        if (rate <= 0.0) return strip / 2;
        if (kind == DetAxes::kProbit && rate >= 1.0) return length - strip / 2;
        // The inner clamp puts a rate above 0 but below Low() at the start of the scale, not in
        // the strip, so the strip keeps meaning exactly 0. The outer one absorbs rounding at the
        // ends.
        const double u = std::clamp(Unit(std::clamp(rate, Low(), High())), 0.0, 1.0);
        return ScaleStart() + u * (ScaleEnd() - ScaleStart());
    }
    // The labelled rates: "0", the scale's ticks, and on normal-deviate axes "100%".
    std::vector<double> Ticks() const {
        // The list must stay in ascending order, because DetSvg looks at a tick's neighbours to
        // find the ends of the scale.
        std::vector<double> ticks{0.0};
        if (kind == DetAxes::kLog) {
            // With lowExp -3 the ticks are 0, 0.001, 0.01, 0.1 and 1.
            for (int e = lowExp; e <= 0; ++e) ticks.push_back(std::pow(10.0, e));
            return ticks;
        }
        for (int e = lowExp; e <= -2; ++e) ticks.push_back(std::pow(10.0, e));
        for (const double t : {0.05, 0.2, 0.5, 0.8, 0.95}) ticks.push_back(t);
        // Mirrors the small rates at the upper end: with lowExp -3 it adds 0.99 and 0.999,
        // counting down so that the order stays ascending.
        for (int e = -2; e >= lowExp; --e) ticks.push_back(1.0 - std::pow(10.0, e));
        ticks.push_back(1.0);
        return ticks;
    }
};

// %g drops trailing zeros, so 0.001 reads 0.1%. Its six significant digits are enough for the
// highest tick, 99.9999% at lowExp -6.
std::string RateLabel(double rate) { return rate <= 0.0 ? std::string("0") : Format("%g%%", 100.0 * rate); }

}  // namespace

// Chooses the range of the axes, then draws from back to front, since later SVG elements cover
// earlier ones: background, strips, grid, frame, diagonal, curves with their dots, and last the
// level labels. The labels wait until the dots of every protocol are known, so that they can be
// placed together.
std::string DetSvg(const EvalSummary& s, DetAxes kind) {
    // The scale starts low enough for one comparison in the largest set.
    size_t most = 1;
    // Starting from 1 keeps the division below defined when there are no comparisons.
    for (const ProtocolResult& p : s.protocols)
        most = std::max({most, p.scores.impostor().size(), p.scores.genuine().size()});
    RateAxis axis;
    axis.kind = kind;
    // With 1000 comparisons one error is a rate of 0.001. Then 0.5 / 1000 has the logarithm -3.3,
    // rounded down to -4, so the scale starts at 0.0001 and the point lies clear of its start.
    // Without the half it would sit right on it. The clamp gives -2 for tiny sets and stops at -6
    // for huge ones.
    axis.lowExp = std::clamp(static_cast<int>(std::floor(std::log10(0.5 / static_cast<double>(most)))), -6, -2);
    const double left = 70, top = 56, size = axis.length;
    auto px = [&](double fmr) { return left + axis.Position(fmr); };
    // SVG's y grows downwards, so the position is taken from the bottom of the frame: an FNMR of 0
    // lies at 56 + 440 - 13 = 483.
    auto py = [&](double fnmr) { return top + size - axis.Position(fnmr); };

    // The 230 units right of the frame hold the legend, the 60 below it the tick labels and the
    // axis title.
    std::string out = Format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                             "font-family=\"sans-serif\" font-size=\"12\">\n",
                             left + size + 230, top + size + 60);
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += Format("<text x=\"%.0f\" y=\"22\" font-size=\"14\">DET: %s, %lld images of %lld fingers</text>\n", left,
                  XmlText(SetName(s.folder)).c_str(), static_cast<long long>(s.images),
                  static_cast<long long>(s.fingers));
    out += Format("<text x=\"%.0f\" y=\"40\" font-size=\"11\" fill=\"#555\">%s</text>\n", left,
                  kind == DetAxes::kLog ? "logarithmic axes" : "normal-deviate axes (probit)");

    // The strips for rates of 0 (and of 1), shaded, then the grid.
    out += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f1f1f1\"/>\n", left, top,
                  axis.strip, size);
    out += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f1f1f1\"/>\n", left,
                  top + size - axis.strip, size, axis.strip);
    // Rates of 1 have strips on normal-deviate axes only: one at the right for FMR and one at the
    // top for FNMR.
    if (kind == DetAxes::kProbit) {
        out += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f1f1f1\"/>\n",
                      left + size - axis.strip, top, axis.strip, size);
        out += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f1f1f1\"/>\n", left, top,
                      size, axis.strip);
    }
    // Grid lines at every tick; labels where they fit: those of the strips
    // first, the scale's first and last beside their strip, then the others
    // that leave a gap to every label placed.
    const std::vector<double> ticks = axis.Ticks();
    for (const double v : ticks) {
        out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", px(v), top, px(v),
                      top + size);
        out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", left, py(v),
                      left + size, py(v));
    }
    // Indices into ticks rather than values, so that the neighbours of a tick can still be looked
    // up after the reordering. Ticks placed first win the space.
    std::vector<size_t> order;
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i] <= 0.0 || ticks[i] >= 1.0) order.push_back(i);
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i] > 0.0 && ticks[i] < 1.0) order.push_back(i);
    std::vector<Box> xLabels, yLabels;
    for (const size_t i : order) {
        const double v = ticks[i];
        const std::string label = RateLabel(v);
        // An estimate, as the text cannot be measured here: 0.1% has four characters and counts as
        // 28 wide.
        const double w = kTickCharWidth * static_cast<double>(label.size());
        // The scale's ends beside the strips: away from the strip's label.
        const bool first = i > 0 && ticks[i - 1] <= 0.0, last = i + 1 < ticks.size() && ticks[i + 1] >= 1.0;
        const char* anchor = first ? "start" : last ? "end" : "middle";
        const double x = px(v) + (first ? -2.0 : last ? 2.0 : 0.0);
        // The left edge has to follow the anchor used for the text: x itself for start, x - w for
        // end and x - w / 2 for middle. Otherwise the overlap test would check a place where the
        // label is not drawn.
        const Box bx{first ? x : last ? x - w : x - w / 2, top + size + 6, w, 12};
        const Box by{left - 6 - w, py(v) - 8, w, 12};
        // Widens the new box by 3 at the sides and 1 above and below before testing it, so labels
        // that merely touch are refused too.
        auto clear = [](const Box& b, const std::vector<Box>& placed) {
            for (const Box& o : placed)
                if (Overlap({b.x - 3, b.y - 1, b.w + 6, b.h + 2}, o)) return false;
            return true;
        };
        // The two axes decide separately, so a tick can be labelled on one and not on the other.
        // Its grid lines are drawn in either case.
        if (clear(bx, xLabels)) {
            xLabels.push_back(bx);
            out += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"11\">%s</text>\n", x,
                          top + size + 16, anchor, label.c_str());
        }
        if (clear(by, yLabels)) {
            yLabels.push_back(by);
            out += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"11\">%s</text>\n", left - 6,
                          py(v) + 4, label.c_str());
        }
    }
    out += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n",
                  left, top, size, size);
    // FMR = FNMR: the rates where the EER is read.
    out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\" stroke-dasharray=\"4 4\"/>\n",
                  px(axis.Low()), py(axis.Low()), px(axis.High()), py(axis.High()));
    out += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">false match rate (FMR)</text>\n",
                  left + size / 2, top + size + 36);
    out += Format("<text transform=\"translate(18 %.0f) rotate(-90)\" text-anchor=\"middle\">false non-match rate "
                  "(FNMR)</text>\n",
                  top + size / 2);

    // Collected over all protocols and placed in one call after the loop, so that the labels of
    // one curve can take those of another into account.
    std::vector<LabelRequest> requests;
    double legendY = top + 10;
    for (size_t i = 0; i < s.protocols.size(); ++i) {
        const ProtocolResult& p = s.protocols[i];
        const char* colour = kCurveColours[i % 4];
        std::string points;
        // Points with a rate of 0 land in the strips through px and py, so the curve runs on into
        // them instead of breaking off.
        for (const Rates& r : DetCurve(p.scores)) points += Format("%.1f,%.1f ", px(r.fmr), py(r.fnmr));
        // The second curve dashed: where both lie on a strip (EER 0) they coincide.
        const char* dash = kCurveDashes[i % 4];
        out += Format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s points=\"%s\"/>\n", colour,
                      dash, points.c_str());
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            // Without one of the classes, FMR or FNMR has no value and the level has no place in
            // the plane.
            if (r.genuines == 0 || r.impostors == 0) continue;
            out += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>\n", px(r.fmr), py(r.fnmr),
                          colour);
            // The protocol's index travels as the group of the label and picks the curve's colour
            // again when the placed label is drawn.
            requests.push_back({px(r.fmr), py(r.fnmr), static_cast<int>(i), std::to_string(level)});
        }
        out += Format("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"%s\" stroke-width=\"2\"%s/>\n",
                      left + size + 14, legendY, left + size + 34, legendY, colour, dash);
        // Any key other than pairs is shown as enrollment.
        out += Format("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", left + size + 40, legendY + 4,
                      XmlText(p.key == "pairs" ? "impression pairs" : "enrollment").c_str());
        // The string made by the inner Format lives until the end of this statement. Keeping its
        // c_str() in a variable for later use would leave a dangling pointer.
        out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"11\">%s</text>\n", left + size + 40, legendY + 18,
                      p.eer.defined ? Format("EER %.2f%%", 100.0 * p.eer.eer).c_str() : "EER undefined");
        legendY += 44;
    }
    // The area given is the frame less one unit on each side, so the labels are not meant to touch
    // its border.
    const std::vector<PlacedLabel> labels =
        PlaceLabels(requests, {left + 1, top + 1, size - 2, size - 2}, 6.0, 11.0, 4.0, 7.0);
    for (const PlacedLabel& l : labels) {
        const char* colour = kCurveColours[l.group % 4];
        const double cx = l.box.x + l.box.w / 2, cy = l.box.y + l.box.h / 2;
        if (std::hypot(cx - l.pointX, cy - l.pointY) > 16)  // far from its dot: a leader line
            out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"0.6\"/>\n",
                          l.pointX, l.pointY, cx, cy, colour);
        out += Format("<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\" font-size=\"10\">%s</text>\n", l.box.x + 1,
                      l.box.y + l.box.h - 2, colour, l.text.c_str());
    }
    // The loop has already moved legendY past the last entry: two protocols take it from 66 to
    // 154, and the notes follow there.
    out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"10\">dots: security levels 1-5</text>\n",
                  left + size + 14, legendY + 4);
    out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"10\">shaded strips: rates of 0%s</text>\n",
                  left + size + 14, legendY + 18, kind == DetAxes::kProbit ? " and 100%" : "");
    out += "</svg>\n";
    return out;
}

// Draws two panels side by side from the same scores, each with its own bins and its own vertical
// scale. The scores must be in ascending order, because the last element is taken as the highest.
std::string HistogramSvg(const ProtocolResult& p, const std::string& setName) {
    const std::vector<int32_t>& g = p.scores.genuine();
    const std::vector<int32_t>& im = p.scores.impostor();
    int32_t top = 100;
    // The upper end of a panel is exclusive, so the highest score needs one more to fall inside.
    if (!g.empty()) top = std::max(top, g.back() + 1);
    if (!im.empty()) top = std::max(top, im.back() + 1);
    // Rounds up to a full hundred: a highest score of 437 gives 438 and then 500, and one of 500
    // gives 501 and then 600.
    top = (top + 99) / 100 * 100;
    struct Panel {
        int32_t low, high, bin;
        const char* title;
    };
    // The first panel always has 50 bins, since top is a multiple of 100: a top of 500 makes bins
    // of 10. The second is fixed and leaves out scores of 400 and more.
    const Panel panels[2] = {{0, top, std::max(1, top / 50), "all scores"},
                             {0, 400, 10, "0-400, where the thresholds lie"}};
    const double panelW = 420, panelH = 240, margin = 76;
    std::string out = Format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                             "font-family=\"sans-serif\" font-size=\"12\">\n",
                             2 * (panelW + margin) + 20, panelH + 124);
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += Format("<text x=\"%.0f\" y=\"22\" font-size=\"14\">%s, %s: genuine (green, %llu) and impostor (red, %llu) "
                  "scores</text>\n",
                  margin, XmlText(setName).c_str(), p.key == "pairs" ? "impression pairs" : "enrollment", Count(g),
                  Count(im));
    out += Format("<text x=\"%.0f\" y=\"40\" font-size=\"11\" fill=\"#555\">each bar: the share of its class's "
                  "comparisons that fall in the bin; one scale for both classes</text>\n",
                  margin);
    for (int k = 0; k < 2; ++k) {
        const Panel& pan = panels[k];
        const double x0 = margin + k * (panelW + margin), y0 = 64;
        // Rounds up, so that a last, partly filled bin would still have its place in the vectors.
        const int32_t bins = (pan.high - pan.low + pan.bin - 1) / pan.bin;
        std::vector<double> gh(static_cast<size_t>(bins)), ih(static_cast<size_t>(bins));
        // Divides by the number of scores in the class, not by those inside the panel. The bars of
        // the second panel can therefore add up to less than 100%. For an empty class the divisor
        // is 1 and the bars stay at 0.
        auto fill = [&](const std::vector<int32_t>& scores, std::vector<double>& h) {
            for (const int32_t v : scores)
                if (v >= pan.low && v < pan.high) h[static_cast<size_t>((v - pan.low) / pan.bin)] += 1.0;
            for (double& c : h) c /= scores.empty() ? 1.0 : static_cast<double>(scores.size());
        };
        fill(g, gh);
        fill(im, ih);
        // One scale for both classes, up to a round share above the highest bar.
        double peak = 0.0;
        for (int32_t b = 0; b < bins; ++b)
            peak = std::max({peak, gh[static_cast<size_t>(b)], ih[static_cast<size_t>(b)]});
        // Takes the smallest step with which five steps reach the peak. A peak of 0.12 is too high
        // for 0.02 (0.1) and gets 0.05. If none fits, 0.25 remains, and four such steps cover a
        // share of 1.
        double step = 0.01;
        for (const double candidate : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.25}) {
            step = candidate;
            if (peak <= 5 * candidate) break;
        }
        // Peak 0.12 with step 0.05 gives 3 steps and a scale up to 15%. The small subtraction
        // keeps a peak that lies on a step from gaining another through rounding, and the minimum
        // of 1 keeps sy from dividing by 0 when there are no scores.
        const int steps = std::max(1, static_cast<int>(std::ceil(peak / step - 1e-9)));
        const double scaleTop = steps * step;
        auto sy = [&](double share) { return y0 + panelH - share / scaleTop * panelH; };
        const double barW = panelW / bins;
        auto sx = [&](double score) { return x0 + (score - pan.low) / (pan.high - pan.low) * panelW; };
        out += Format("<text x=\"%.0f\" y=\"%.0f\">%s (bins of %d)</text>\n", x0, y0 - 6, pan.title, pan.bin);
        // Step 0 is the baseline and gets just a short black mark beside the axis; the others run
        // across the panel as grid lines.
        for (int t = 0; t <= steps; ++t) {
            const double share = t * step;
            out += Format("<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"%s\"/>\n", x0 - 4,
                          sy(share), t == 0 ? x0 : x0 + panelW, sy(share), t == 0 ? "black" : "#e4e4e4");
            out += Format("<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"11\">%g%%</text>\n", x0 - 6,
                          sy(share) + 4, 100.0 * share);
        }
        out += Format("<text transform=\"translate(%.0f %.0f) rotate(-90)\" text-anchor=\"middle\" "
                      "font-size=\"11\">share of comparisons</text>\n",
                      x0 - 52, y0 + panelH / 2);
        for (int32_t level = 1; level <= kLevels; ++level) {
            // This table is indexed by the level itself, unlike the levels array of a protocol,
            // which is indexed by level - 1.
            const double x = sx(quorvane::kLevelThreshold[level]);
            if (x > x0 + panelW) continue;
            out += Format("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#888\" "
                          "stroke-dasharray=\"3 3\"/>\n",
                          x, y0, x, y0 + panelH);
            // Values are written in the second panel alone, where the lines lie further apart.
            // Each level sits 10 lower than the one before, so close thresholds do not write over
            // each other.
            if (k == 1)
                out += Format("<text x=\"%.1f\" y=\"%.0f\" font-size=\"9\" fill=\"#555\">%d</text>\n", x + 2,
                              y0 + 10 + 10 * (level - 1), quorvane::kLevelThreshold[level]);
        }
        for (int32_t b = 0; b < bins; ++b) {
            // Genuine first and impostor on top, both half transparent, so that the shorter bar
            // stays visible where they overlap.
            for (int c = 0; c < 2; ++c) {
                const double v = (c == 0 ? gh : ih)[static_cast<size_t>(b)];
                if (v <= 0) continue;
                // SVG draws a rectangle downwards from its top edge, so the height is the way from
                // sy(v) to the baseline.
                const double h = y0 + panelH - sy(v);
                out += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
                              "fill-opacity=\"0.55\"/>\n",
                              x0 + b * barW, sy(v), std::max(barW - 0.5, 0.5), h,
                              c == 0 ? kGenuineColour : kImpostorColour);
            }
        }
        // Comes after the bars and the grid, so that they do not cover the border.
        out += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n",
                      x0, y0, panelW, panelH);
        // Score ticks at round numbers, four or five of them.
        int32_t scoreStep = 100;
        // For a range of 400, a step of 50 would make 8 intervals and is passed over; 100 makes 4,
        // with labels at 0, 100, 200, 300 and 400. Ranges too wide for every candidate keep 1000.
        for (const int32_t candidate : {50, 100, 200, 250, 500, 1000}) {
            scoreStep = candidate;
            if ((pan.high - pan.low) / candidate <= 5) break;
        }
        for (int32_t score = pan.low; score <= pan.high; score += scoreStep)
            out += Format("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%d</text>\n", sx(score),
                          y0 + panelH + 16, score);
        out += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">score</text>\n", x0 + panelW / 2,
                      y0 + panelH + 34);
    }
    out += "</svg>\n";
    return out;
}

}  // namespace eval

#include "eval/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/template_header.h"
#include "eval/format.h"

namespace eval {

namespace {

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

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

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

std::string JsonDistribution(const Distribution& d) {
    return Format("{\"count\": %lld, \"mean\": %.3f, \"min\": %d, \"p5\": %d, \"p25\": %d, \"median\": %d, "
                  "\"p75\": %d, \"p95\": %d, \"max\": %d}",
                  static_cast<long long>(d.count), d.mean, d.min, d.p5, d.p25, d.median, d.p75, d.p95, d.max);
}

unsigned long long Count(const std::vector<int32_t>& v) { return static_cast<unsigned long long>(v.size()); }

// A rate of count comparisons, or JSON null (CSV: an empty field) of none.
std::string JsonRate(double rate, int64_t count) { return count > 0 ? Format("%.6f", rate) : "null"; }
std::string CsvRate(double rate, int64_t count) { return count > 0 ? Format("%.6f", rate) : ""; }

std::string JsonStrings(const std::vector<std::string>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + JsonString(list[i]);
    return out + "]";
}

const char* const kCurveColours[] = {"#1f5fbf", "#c0392b", "#2e8b57", "#8e44ad"};
constexpr const char* kGenuineColour = "#2e8b57";
constexpr const char* kImpostorColour = "#c0392b";

}  // namespace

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
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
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
        out += "      \"genuine\": " + JsonDistribution(p.genuine) + ",\n";
        out += "      \"impostor\": " + JsonDistribution(p.impostor) + ",\n";
        const std::vector<int32_t>& g = p.scores.genuine();
        const std::vector<int32_t>& im = p.scores.impostor();
        out += "      \"genuine_at_least_170\": " +
               JsonRate(FractionAtLeast(g, 170), static_cast<int64_t>(g.size())) + ",\n";
        out += "      \"impostor_at_least_170\": " +
               JsonRate(FractionAtLeast(im, 170), static_cast<int64_t>(im.size())) + "\n";
        out += i + 1 < s.protocols.size() ? "    },\n" : "    }\n";
    }
    out += "  ]\n}\n";
    return out;
}

std::string RatesCsv(const EvalSummary& s) {
    std::string out = "protocol,level,threshold,fmr,fnmr,false_matches,impostors,false_non_matches,genuines\n";
    for (const ProtocolResult& p : s.protocols) {
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            out += Format("%s,%d,%d,%s,%s,%lld,%lld,%lld,%lld\n", p.key.c_str(), level, r.threshold,
                          CsvRate(r.fmr, r.impostors).c_str(), CsvRate(r.fnmr, r.genuines).c_str(),
                          static_cast<long long>(r.falseMatches), static_cast<long long>(r.impostors),
                          static_cast<long long>(r.falseNonMatches), static_cast<long long>(r.genuines));
        }
    }
    out += "\nprotocol,eer,eer_low,eer_high,t1,t2\n";
    for (const ProtocolResult& p : s.protocols) {
        if (p.eer.defined)
            out += Format("%s,%.6f,%.6f,%.6f,%d,%d\n", p.key.c_str(), p.eer.eer, p.eer.low, p.eer.high, p.eer.t1,
                          p.eer.t2);
        else
            out += p.key + ",,,,,\n";  // no genuine or no impostor comparisons
    }
    return out;
}

std::string ScoresCsv(const EvalSummary& s) {
    std::string out = "protocol,kind,reference,probe,score\n";
    for (const ProtocolResult& p : s.protocols)
        for (const ScoredComparison& c : p.comparisons)
            out += p.key + (c.genuine ? ",genuine," : ",impostor,") + CsvField(c.reference) + "," +
                   CsvField(c.probe) + Format(",%d\n", c.score);
    return out;
}

std::string DetSvg(const EvalSummary& s) {
    // Axes from 10^lowExp to 1 (100 %), low enough for one impostor in the largest set.
    size_t most = 1;
    for (const ProtocolResult& p : s.protocols)
        most = std::max({most, p.scores.impostor().size(), p.scores.genuine().size()});
    int lowExp = static_cast<int>(std::floor(std::log10(0.5 / static_cast<double>(most))));
    lowExp = std::clamp(lowExp, -6, -2);
    const double left = 70, top = 40, size = 440;
    auto position = [&](double rate) {
        const double r = std::max(rate, std::pow(10.0, lowExp));
        return (std::log10(r) - lowExp) / -lowExp * size;
    };
    auto px = [&](double fmr) { return left + position(fmr); };
    auto py = [&](double fnmr) { return top + size - position(fnmr); };

    std::string out = Format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                             "font-family=\"sans-serif\" font-size=\"12\">\n",
                             left + size + 200, top + size + 60);
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += Format("<text x=\"%.0f\" y=\"22\" font-size=\"14\">DET: %s</text>\n", left,
                  XmlText(s.folder).c_str());
    for (int e = lowExp; e <= 0; ++e) {
        const double v = std::pow(10.0, e);
        const std::string label = Format("%g%%", 100.0 * v);
        out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", px(v), top, px(v),
                      top + size);
        out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", left, py(v),
                      left + size, py(v));
        out += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", px(v), top + size + 16,
                      label.c_str());
        out += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", left - 6, py(v) + 4,
                      label.c_str());
    }
    out += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n",
                  left, top, size, size);
    out += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\" stroke-dasharray=\"4 4\"/>\n",
                  px(0), py(0), px(1), py(1));
    out += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">false match rate (FMR)</text>\n",
                  left + size / 2, top + size + 36);
    out += Format("<text transform=\"translate(18 %.0f) rotate(-90)\" text-anchor=\"middle\">false non-match rate "
                  "(FNMR)</text>\n",
                  top + size / 2);
    double legendY = top + 10;
    for (size_t i = 0; i < s.protocols.size(); ++i) {
        const ProtocolResult& p = s.protocols[i];
        const char* colour = kCurveColours[i % 4];
        std::string points;
        for (const Rates& r : DetCurve(p.scores)) points += Format("%.1f,%.1f ", px(r.fmr), py(r.fnmr));
        out += Format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"%s\"/>\n", colour,
                      points.c_str());
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            out += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>"
                          "<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\" font-size=\"10\">%d</text>\n",
                          px(r.fmr), py(r.fnmr), colour, px(r.fmr) + 5, py(r.fnmr) - 4, colour, level);
        }
        out += Format("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"%s\" stroke-width=\"2\"/>\n",
                      left + size + 14, legendY, left + size + 34, legendY, colour);
        out += Format("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", left + size + 40, legendY + 4,
                      XmlText(p.key == "pairs" ? "impression pairs" : "enrollment").c_str());
        out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"11\">%s</text>\n", left + size + 40, legendY + 18,
                      p.eer.defined ? Format("EER %.2f%%", 100.0 * p.eer.eer).c_str() : "EER undefined");
        legendY += 44;
    }
    out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"10\">dots: security levels 1-5</text>\n",
                  left + size + 14, legendY + 4);
    out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"10\">rates of 0 lie on the axes</text>\n",
                  left + size + 14, legendY + 18);
    out += "</svg>\n";
    return out;
}

std::string HistogramSvg(const ProtocolResult& p) {
    const std::vector<int32_t>& g = p.scores.genuine();
    const std::vector<int32_t>& im = p.scores.impostor();
    int32_t top = 100;
    if (!g.empty()) top = std::max(top, g.back() + 1);
    if (!im.empty()) top = std::max(top, im.back() + 1);
    top = (top + 99) / 100 * 100;
    struct Panel {
        int32_t low, high, bin;
        const char* title;
    };
    const Panel panels[2] = {{0, top, std::max(1, top / 50), "all scores"},
                             {0, 400, 10, "0-400, where the thresholds lie"}};
    const double panelW = 420, panelH = 240, margin = 60;
    std::string out = Format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                             "font-family=\"sans-serif\" font-size=\"12\">\n",
                             2 * (panelW + margin) + 20, panelH + 110);
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += Format("<text x=\"%.0f\" y=\"22\" font-size=\"14\">%s: genuine (green, %llu) and impostor (red, %llu) "
                  "scores; each class scaled to its highest bin</text>\n",
                  margin, p.key == "pairs" ? "Impression pairs" : "Enrollment", Count(g), Count(im));
    for (int k = 0; k < 2; ++k) {
        const Panel& pan = panels[k];
        const double x0 = margin + k * (panelW + margin), y0 = 50;
        const int32_t bins = (pan.high - pan.low + pan.bin - 1) / pan.bin;
        std::vector<double> gh(static_cast<size_t>(bins)), ih(static_cast<size_t>(bins));
        auto fill = [&](const std::vector<int32_t>& scores, std::vector<double>& h) {
            for (const int32_t v : scores)
                if (v >= pan.low && v < pan.high) h[static_cast<size_t>((v - pan.low) / pan.bin)] += 1.0;
            for (double& c : h) c /= scores.empty() ? 1.0 : static_cast<double>(scores.size());
        };
        fill(g, gh);
        fill(im, ih);
        // Each class on its own scale: impostor scores crowd into a few bins,
        // genuine ones spread over hundreds.
        double peaks[2] = {1e-9, 1e-9};
        for (int32_t b = 0; b < bins; ++b) {
            peaks[0] = std::max(peaks[0], gh[static_cast<size_t>(b)]);
            peaks[1] = std::max(peaks[1], ih[static_cast<size_t>(b)]);
        }
        const double barW = panelW / bins;
        auto sx = [&](double score) { return x0 + (score - pan.low) / (pan.high - pan.low) * panelW; };
        out += Format("<text x=\"%.0f\" y=\"%.0f\">%s (bins of %d)</text>\n", x0, y0 - 6, pan.title, pan.bin);
        for (int32_t level = 1; level <= kLevels; ++level) {
            const double x = sx(quorvane::kLevelThreshold[level]);
            if (x > x0 + panelW) continue;
            out += Format("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#888\" "
                          "stroke-dasharray=\"3 3\"/>\n",
                          x, y0, x, y0 + panelH);
            if (k == 1)
                out += Format("<text x=\"%.1f\" y=\"%.0f\" font-size=\"9\" fill=\"#555\">%d</text>\n", x + 2,
                              y0 + 10 + 10 * (level - 1), quorvane::kLevelThreshold[level]);
        }
        for (int32_t b = 0; b < bins; ++b) {
            for (int c = 0; c < 2; ++c) {
                const double v = (c == 0 ? gh : ih)[static_cast<size_t>(b)];
                if (v <= 0) continue;
                const double h = v / peaks[c] * panelH;
                out += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
                              "fill-opacity=\"0.55\"/>\n",
                              x0 + b * barW, y0 + panelH - h, std::max(barW - 0.5, 0.5), h,
                              c == 0 ? kGenuineColour : kImpostorColour);
            }
        }
        out += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n",
                      x0, y0, panelW, panelH);
        for (int t = 0; t <= 4; ++t) {
            const double score = pan.low + (pan.high - pan.low) * t / 4.0;
            out += Format("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%.0f</text>\n", sx(score),
                          y0 + panelH + 16, score);
        }
        out += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"end\" fill=\"%s\">%.1f%%</text>\n", x0 - 4,
                      y0 + 8, kGenuineColour, 100.0 * peaks[0]);
        out += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"end\" fill=\"%s\">%.1f%%</text>\n", x0 - 4,
                      y0 + 22, kImpostorColour, 100.0 * peaks[1]);
        out += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"end\">0</text>\n", x0 - 4, y0 + panelH);
        out += Format("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">score</text>\n", x0 + panelW / 2,
                      y0 + panelH + 34);
    }
    out += "</svg>\n";
    return out;
}

}  // namespace eval

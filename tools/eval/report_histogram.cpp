// SPDX-License-Identifier: Apache-2.0
// histogram_*.svg: the genuine and impostor score histograms of one protocol.
#include "eval/report.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/template_header.h"
#include "eval/format.h"
#include "eval/report_parts.h"

namespace eval {

namespace {

// Draws the genuine and impostor scores of one protocol as an SVG string with two panels side by
// side, one over the whole score range and one over 0 to 400. Each panel is worked out on its own:
// scores are binned into shares per class, the highest share sets the vertical scale, then grid,
// thresholds, bars, frame and score ticks are appended. That order matters because later SVG
// elements cover earlier ones. The score lists must be in ascending order, since their last
// element is taken as the highest.
constexpr const char* kGenuineColour = "#2e8b57";
constexpr const char* kImpostorColour = "#c0392b";

}  // namespace

std::string HistogramSvg(const ProtocolResult& p, const std::string& setName) {
    const std::vector<int32_t>& g = p.scores.genuine();
    const std::vector<int32_t>& im = p.scores.impostor();
    // The upper end is exclusive, hence the + 1: a highest score of 499 gives 500, while 500 gives
    // 501 and rounds up to 600. With no scores at all the axis still runs to 100, so no later
    // division meets a zero range.
    int32_t top = 100;
    if (!g.empty()) top = std::max(top, g.back() + 1);
    if (!im.empty()) top = std::max(top, im.back() + 1);
    top = (top + 99) / 100 * 100;
    struct Panel {
        int32_t low, high, bin;
        const char* title;
    };
    // As top is a multiple of 100, top / 50 divides it into exactly 50 bins; a top of 600 gives
    // bins of 12.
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
        // Panels start at x = 76 and 572; the second ends at 992, which leaves 20 of the 1012
        // units of width free.
        const double x0 = margin + k * (panelW + margin), y0 = 64;
        const int32_t bins = (pan.high - pan.low + pan.bin - 1) / pan.bin;
        std::vector<double> gh(static_cast<size_t>(bins)), ih(static_cast<size_t>(bins));
        auto fill = [&](const std::vector<int32_t>& scores, std::vector<double>& h) {
            // Scores outside the panel get no bar but still count in the divisor, so the bars of
            // the 0-400 panel may add up to less than 1. An empty class divides by 1 and keeps its
            // zeros instead of becoming NaN.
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
        double step = 0.01;
        // Takes the first step that covers the peak in five or fewer: a peak of 0.13 passes over
        // 0.02 (5 x 0.02 = 0.1) and takes 0.05. A share cannot exceed 1, so 0.25 is always enough.
        for (const double candidate : {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.25}) {
            step = candidate;
            if (peak <= 5 * candidate) break;
        }
        // A peak of 0.13 at step 0.05 gives ceil(2.6) = 3 steps and a scale up to 0.15. The 1e-9
        // keeps a rounding error from adding a step, and the minimum of 1 keeps scaleTop above
        // zero when there are no bars.
        const int steps = std::max(1, static_cast<int>(std::ceil(peak / step - 1e-9)));
        const double scaleTop = steps * step;
        // SVG y grows downwards, so share 0 maps to the bottom edge and scaleTop to y0.
        auto sy = [&](double share) { return y0 + panelH - share / scaleTop * panelH; };
        const double barW = panelW / bins;
        auto sx = [&](double score) { return x0 + (score - pan.low) / (pan.high - pan.low) * panelW; };
        out += Format("<text x=\"%.0f\" y=\"%.0f\">%s (bins of %d)</text>\n", x0, y0 - 6, pan.title, pan.bin);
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
            const double x = sx(quorvane::kLevelThreshold[level]);
            // The first panel can end below the higher thresholds, whose lines would fall outside
            // the frame.
            if (x > x0 + panelW) continue;
            out += Format("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#888\" "
                          "stroke-dasharray=\"3 3\"/>\n",
                          x, y0, x, y0 + panelH);
            // Each label sits 10 units lower than the one before, so close thresholds stay
            // readable.
            if (k == 1)
                out += Format("<text x=\"%.1f\" y=\"%.0f\" font-size=\"9\" fill=\"#555\">%d</text>\n", x + 2,
                              y0 + 10 + 10 * (level - 1), quorvane::kLevelThreshold[level]);
        }
        for (int32_t b = 0; b < bins; ++b) {
            // Both classes share the same x, impostor over genuine; the partial opacity keeps the
            // covered bar visible.
            for (int c = 0; c < 2; ++c) {
                const double v = (c == 0 ? gh : ih)[static_cast<size_t>(b)];
                if (v <= 0) continue;
                const double h = y0 + panelH - sy(v);
                out += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
                              "fill-opacity=\"0.55\"/>\n",
                              x0 + b * barW, sy(v), std::max(barW - 0.5, 0.5), h,
                              c == 0 ? kGenuineColour : kImpostorColour);
            }
        }
        out += Format("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n",
                      x0, y0, panelW, panelH);
        // Score ticks at round numbers, four or five of them.
        int32_t scoreStep = 100;
        // Integer division: a range of 400 gives 8 at 50 and 4 at 100, so ticks stand at 0, 100,
        // up to 400.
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

// SPDX-License-Identifier: Apache-2.0
// det.svg: FNMR against FMR on logarithmic or normal-deviate axes, the five
// levels marked and labelled.
#include "eval/report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "eval/dataset.h"
#include "eval/format.h"
#include "eval/label_layout.h"
#include "eval/normal_deviate.h"
#include "eval/report_parts.h"

namespace eval {

namespace {

// Width of a character of an 11-pixel tick label (digits, "." and "%"), generously.
constexpr double kTickCharWidth = 7.0;

const char* const kCurveColours[] = {"#1f5fbf", "#c0392b", "#2e8b57", "#8e44ad"};
const char* const kCurveDashes[] = {"", " stroke-dasharray=\"7 4\"", " stroke-dasharray=\"2 3\"",
                                    " stroke-dasharray=\"9 3 2 3\""};
// Where a rate lies along one DET axis, as a distance from the axis' origin
// (the frame's left or bottom side). Rates of 0 cannot lie on a logarithmic
// or normal-deviate scale: they get a strip of their own inside the frame,
// before the scale starts, marked "0"; on normal-deviate axes rates of 1 get
// one at the far end, marked "100%".
struct RateAxis {
    DetAxes kind = DetAxes::kLog;
    int lowExp = -2;          // the scale starts at 10^lowExp
    double length = 440;      // of the frame side
    double strip = 26;        // each strip's width

    double Low() const { return std::pow(10.0, lowExp); }
    double High() const { return kind == DetAxes::kLog ? 1.0 : 1.0 - Low(); }
    double ScaleStart() const { return strip; }
    double ScaleEnd() const { return kind == DetAxes::kLog ? length : length - strip; }
    double Unit(double rate) const {  // 0 at Low(), 1 at High()
        if (kind == DetAxes::kLog) return (std::log10(rate) - lowExp) / -lowExp;
        const double z0 = NormalDeviate(Low()), z1 = NormalDeviate(High());
        return (NormalDeviate(rate) - z0) / (z1 - z0);
    }
    double Position(double rate) const {
        if (rate <= 0.0) return strip / 2;
        if (kind == DetAxes::kProbit && rate >= 1.0) return length - strip / 2;
        const double u = std::clamp(Unit(std::clamp(rate, Low(), High())), 0.0, 1.0);
        return ScaleStart() + u * (ScaleEnd() - ScaleStart());
    }
    // The labelled rates: "0", the scale's ticks, and on normal-deviate axes "100%".
    std::vector<double> Ticks() const {
        std::vector<double> ticks{0.0};
        if (kind == DetAxes::kLog) {
            for (int e = lowExp; e <= 0; ++e) ticks.push_back(std::pow(10.0, e));
            return ticks;
        }
        for (int e = lowExp; e <= -2; ++e) ticks.push_back(std::pow(10.0, e));
        for (const double t : {0.05, 0.2, 0.5, 0.8, 0.95}) ticks.push_back(t);
        for (int e = -2; e >= lowExp; --e) ticks.push_back(1.0 - std::pow(10.0, e));
        ticks.push_back(1.0);
        return ticks;
    }
};

std::string RateLabel(double rate) { return rate <= 0.0 ? std::string("0") : Format("%g%%", 100.0 * rate); }

}  // namespace

std::string DetSvg(const EvalSummary& s, DetAxes kind) {
    // The scale starts low enough for one comparison in the largest set.
    size_t most = 1;
    for (const ProtocolResult& p : s.protocols)
        most = std::max({most, p.scores.impostor().size(), p.scores.genuine().size()});
    RateAxis axis;
    axis.kind = kind;
    axis.lowExp = std::clamp(static_cast<int>(std::floor(std::log10(0.5 / static_cast<double>(most)))), -6, -2);
    const double left = 70, top = 56, size = axis.length;
    auto px = [&](double fmr) { return left + axis.Position(fmr); };
    auto py = [&](double fnmr) { return top + size - axis.Position(fnmr); };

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
    std::vector<size_t> order;
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i] <= 0.0 || ticks[i] >= 1.0) order.push_back(i);
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i] > 0.0 && ticks[i] < 1.0) order.push_back(i);
    std::vector<Box> xLabels, yLabels;
    for (const size_t i : order) {
        const double v = ticks[i];
        const std::string label = RateLabel(v);
        const double w = kTickCharWidth * static_cast<double>(label.size());
        // The scale's ends beside the strips: away from the strip's label.
        const bool first = i > 0 && ticks[i - 1] <= 0.0, last = i + 1 < ticks.size() && ticks[i + 1] >= 1.0;
        const char* anchor = first ? "start" : last ? "end" : "middle";
        const double x = px(v) + (first ? -2.0 : last ? 2.0 : 0.0);
        const Box bx{first ? x : last ? x - w : x - w / 2, top + size + 6, w, 12};
        const Box by{left - 6 - w, py(v) - 8, w, 12};
        auto clear = [](const Box& b, const std::vector<Box>& placed) {
            for (const Box& o : placed)
                if (Overlap({b.x - 3, b.y - 1, b.w + 6, b.h + 2}, o)) return false;
            return true;
        };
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

    std::vector<LabelRequest> requests;
    double legendY = top + 10;
    for (size_t i = 0; i < s.protocols.size(); ++i) {
        const ProtocolResult& p = s.protocols[i];
        const char* colour = kCurveColours[i % 4];
        std::string points;
        for (const Rates& r : DetCurve(p.scores)) points += Format("%.1f,%.1f ", px(r.fmr), py(r.fnmr));
        // The second curve dashed: where both lie on a strip (EER 0) they coincide.
        const char* dash = kCurveDashes[i % 4];
        out += Format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s points=\"%s\"/>\n", colour,
                      dash, points.c_str());
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Rates& r = p.levels[level - 1];
            if (r.genuines == 0 || r.impostors == 0) continue;
            out += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>\n", px(r.fmr), py(r.fnmr),
                          colour);
            requests.push_back({px(r.fmr), py(r.fnmr), static_cast<int>(i), std::to_string(level)});
        }
        out += Format("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"%s\" stroke-width=\"2\"%s/>\n",
                      left + size + 14, legendY, left + size + 34, legendY, colour, dash);
        out += Format("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", left + size + 40, legendY + 4,
                      XmlText(p.key == "pairs" ? "impression pairs" : "enrollment").c_str());
        out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"11\">%s</text>\n", left + size + 40, legendY + 18,
                      p.eer.defined ? Format("EER %.2f%%", 100.0 * p.eer.eer).c_str() : "EER undefined");
        legendY += 44;
    }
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
    out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"10\">dots: security levels 1-5</text>\n",
                  left + size + 14, legendY + 4);
    out += Format("<text x=\"%.0f\" y=\"%.0f\" font-size=\"10\">shaded strips: rates of 0%s</text>\n",
                  left + size + 14, legendY + 18, kind == DetAxes::kProbit ? " and 100%" : "");
    out += "</svg>\n";
    return out;
}

}  // namespace eval

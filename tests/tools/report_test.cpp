// SPDX-License-Identifier: Apache-2.0
// The report of `quorvane eval`: the FVC figures (FMR100, FMR1000, ZeroFMR),
// the set's name in titles, the DET plot's strips for rates of 0, its
// normal-deviate axes and level labels, the histograms' common scale.
#if defined(QUORVANE_HAVE_EVAL)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "eval/dataset.h"
#include "eval/error_rates.h"
#include "eval/label_layout.h"
#include "eval/normal_deviate.h"
#include "eval/report.h"
#include "eval/results.h"

namespace {

std::vector<int32_t> Range(int32_t from, int32_t to) {  // from .. to - 1
    std::vector<int32_t> v;
    for (int32_t s = from; s < to; ++s) v.push_back(s);
    return v;
}

TEST(EvalReport, LowestFnmrAtFmrLimits) {
    // 1000 impostor scores 0..999; six genuine ones.
    const eval::ScoreSet scores({500, 990, 995, 999, 1000, 2000}, Range(0, 1000));
    struct Case {
        int64_t numerator, denominator;
        int32_t threshold;
        int64_t falseMatches, falseNonMatches;
    };
    const Case cases[] = {
        {1, 100, 990, 10, 1},   // FMR100: at most 10 impostors at or above t
        {1, 1000, 999, 1, 3},   // FMR1000: at most 1
        {0, 1, 1000, 0, 4},     // ZeroFMR: one above the highest impostor score
        {1, 1, 0, 1000, 0},     // every rate allowed: everything matches
    };
    for (const Case& c : cases) {
        const eval::FmrLimit f = eval::LowestFnmrAtFmr(scores, c.numerator, c.denominator);
        ASSERT_TRUE(f.defined);
        EXPECT_EQ(f.at.threshold, c.threshold) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(f.at.falseMatches, c.falseMatches) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(f.at.falseNonMatches, c.falseNonMatches) << c.numerator << "/" << c.denominator;
        // One threshold lower breaks the limit (FNMR is lowest at the smallest t that keeps it).
        if (c.threshold > 0) {
            const eval::Rates below = scores.At(c.threshold - 1);
            EXPECT_GT(below.falseMatches * c.denominator, c.numerator * below.impostors);
        }
    }
    // Fewer impostors than the limit needs: FMR1000 of 450 impostors allows none.
    const eval::ScoreSet small({100, 300}, Range(0, 450));
    EXPECT_EQ(eval::LowestFnmrAtFmr(small, 1, 1000).at.threshold, 450);
    EXPECT_EQ(eval::LowestFnmrAtFmr(small, 1, 100).at.threshold, 446);  // 4 of 450 allowed
    // Without one of the classes there is no figure.
    EXPECT_FALSE(eval::LowestFnmrAtFmr(eval::ScoreSet({}, {1, 2}), 1, 100).defined);
    EXPECT_FALSE(eval::LowestFnmrAtFmr(eval::ScoreSet({1, 2}, {}), 1, 100).defined);
}

TEST(EvalReport, SetNameIsTheFolderLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/someone/data/fvc2002-db1b", "fvc2002-db1b"},
        {"/home/someone/data/fvc2002-db1b/", "fvc2002-db1b"},
        {"../shared/datasets/fvc2002-db2b//", "fvc2002-db2b"},
        {"set", "set"},
        {"a/./set/.", "set"},
        {"/", "/"},
    };
    for (const auto& [folder, name] : cases) EXPECT_EQ(eval::SetName(folder), name) << folder;
    EXPECT_EQ(eval::SetName("."), std::filesystem::current_path().filename().string());
    EXPECT_EQ(eval::SetName("./"), std::filesystem::current_path().filename().string());
}

TEST(EvalReport, NormalDeviate) {
    const std::pair<double, double> cases[] = {
        {0.5, 0.0}, {0.975, 1.959963985}, {0.001, -3.090232306}, {1e-6, -4.753424309}, {0.8413447461, 1.0}};
    for (const auto& [p, z] : cases) {
        EXPECT_NEAR(eval::NormalDeviate(p), z, 1e-7) << p;
        EXPECT_NEAR(eval::NormalDeviate(1.0 - p), -z, 1e-7) << p;
    }
}

TEST(EvalReport, LabelsNeverOverlap) {
    const eval::Box bounds{0, 0, 200, 200};
    // Levels 1 and 2 at one point of a curve share a label.
    std::vector<eval::PlacedLabel> l =
        eval::PlaceLabels({{50, 50, 0, "1"}, {51, 50, 0, "2"}, {50, 50, 1, "1"}}, bounds, 6, 11, 4, 7);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "1,2");
    EXPECT_EQ(l[1].text, "1");
    // Five levels of two curves crowded at a corner and along an edge, points
    // 3 pixels apart: no two labels overlap, none covers a point, all inside.
    std::vector<eval::LabelRequest> crowd;
    for (int level = 1; level <= 5; ++level) {
        crowd.push_back({5, 195.0 - 8 * level, 0, std::to_string(level)});
        crowd.push_back({5 + 3.0 * level, 195, 1, std::to_string(level)});
        crowd.push_back({100 + 3.0 * level, 100 + 3.0 * level, 2, std::to_string(level)});
    }
    l = eval::PlaceLabels(crowd, bounds, 6, 11, 4, 2);
    for (size_t i = 0; i < l.size(); ++i) {
        const eval::Box& b = l[i].box;
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= 200 && b.y + b.h <= 200) << l[i].text;
        for (size_t j = i + 1; j < l.size(); ++j) EXPECT_FALSE(eval::Overlap(b, l[j].box)) << i << " " << j;
        for (const eval::LabelRequest& r : crowd) EXPECT_FALSE(eval::Overlap(b, {r.x - 4, r.y - 4, 8, 8})) << i;
    }
}

// A summary of two protocols; the enrollment one separates perfectly (EER 0).
eval::EvalSummary TwoProtocols(const std::string& folder) {
    eval::EvalSummary s;
    s.folder = folder;
    s.images = 24;
    s.fingers = 4;
    eval::ProtocolResult pairs, enroll;
    pairs.key = "pairs";
    enroll.key = "enroll";
    for (int32_t i = 0; i < 60; ++i) pairs.comparisons.push_back({"a", "b", true, 100 + 20 * i});
    for (int32_t i = 0; i < 200; ++i) pairs.comparisons.push_back({"a", "c", false, i % 140});
    for (int32_t i = 0; i < 12; ++i) enroll.comparisons.push_back({"t", "b", true, 900 + i});
    for (int32_t i = 0; i < 36; ++i) enroll.comparisons.push_back({"t", "c", false, i});
    eval::Summarise(pairs);
    eval::Summarise(enroll);
    s.protocols.push_back(std::move(pairs));
    s.protocols.push_back(std::move(enroll));
    return s;
}

// Every x,y of every polyline of an SVG.
std::vector<std::pair<double, double>> PolylinePoints(const std::string& svg) {
    std::vector<std::pair<double, double>> points;
    const std::regex line("points=\"([^\"]*)\"");
    const std::regex pair("(-?[0-9.]+),(-?[0-9.]+)");
    for (auto l = std::sregex_iterator(svg.begin(), svg.end(), line); l != std::sregex_iterator(); ++l) {
        const std::string list = (*l)[1];
        for (auto p = std::sregex_iterator(list.begin(), list.end(), pair); p != std::sregex_iterator(); ++p)
            points.emplace_back(std::stod((*p)[1]), std::stod((*p)[2]));
    }
    return points;
}

TEST(EvalReport, DetTitleAndRatesOfZero) {
    const eval::EvalSummary s = TwoProtocols("/home/someone/private/set-a/");
    ASSERT_TRUE(s.protocols[1].eer.defined);
    ASSERT_EQ(s.protocols[1].eer.eer, 0.0);
    for (const eval::DetAxes axes : {eval::DetAxes::kLog, eval::DetAxes::kProbit}) {
        const std::string svg = eval::DetSvg(s, axes);
        EXPECT_NE(svg.find("DET: set-a, 24 images of 4 fingers"), std::string::npos);
        EXPECT_EQ(svg.find("someone"), std::string::npos);
        EXPECT_NE(svg.find(">0</text>"), std::string::npos);  // the strips' mark
        // The frame is 440 pixels square at (70, 56): no point of a curve,
        // not even of the one with EER 0, lies on it.
        const auto points = PolylinePoints(svg);
        ASSERT_FALSE(points.empty());
        for (const auto& [x, y] : points) {
            EXPECT_GT(x, 71.0);
            EXPECT_LT(y, 56.0 + 440.0 - 1.0);
            if (axes == eval::DetAxes::kProbit) {
                EXPECT_LT(x, 70.0 + 440.0 - 1.0);
                EXPECT_GT(y, 57.0);
            }
        }
        if (axes == eval::DetAxes::kProbit) {
            EXPECT_NE(svg.find("normal-deviate"), std::string::npos);
            EXPECT_NE(svg.find(">100%</text>"), std::string::npos);
        }
    }
}

// The rectangles of one fill colour: x, y, height.
std::vector<std::vector<double>> Bars(const std::string& svg, const std::string& colour) {
    std::vector<std::vector<double>> bars;
    const std::regex rect("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"[0-9.]+\" height=\"([0-9.]+)\" fill=\"" +
                          colour + "\"");
    for (auto r = std::sregex_iterator(svg.begin(), svg.end(), rect); r != std::sregex_iterator(); ++r)
        bars.push_back({std::stod((*r)[1]), std::stod((*r)[2]), std::stod((*r)[3])});
    return bars;
}

TEST(EvalReport, HistogramsShareOneLabelledScale) {
    eval::ProtocolResult p;
    p.key = "pairs";
    // Genuine: a quarter at 5, the rest high; impostor: three quarters at 5, a quarter at 15.
    for (const int32_t v : {5, 500, 600, 700}) p.comparisons.push_back({"a", "b", true, v});
    for (const int32_t v : {5, 5, 5, 15}) p.comparisons.push_back({"a", "c", false, v});
    eval::Summarise(p);
    const std::string svg = eval::HistogramSvg(p, "set-b");
    EXPECT_NE(svg.find("set-b, impression pairs"), std::string::npos);
    EXPECT_NE(svg.find("share of comparisons"), std::string::npos);
    EXPECT_NE(svg.find(">80%</text>"), std::string::npos);  // the scale's top, above 75 %
    const auto genuine = Bars(svg, "#2e8b57"), impostor = Bars(svg, "#c0392b");
    // In the 0-400 panel (bins of 10) the genuine bar of 0-9 and the impostor
    // bar of 10-19 both hold 25 % of their class: the same height.
    // The second panel starts at x = 572; there the genuine bar is the one of
    // 0-9 and the rightmost impostor bar the one of 10-19.
    const std::vector<double>* genuineLow = nullptr;
    const std::vector<double>* impostorSecond = nullptr;
    for (const auto& b : genuine)
        if (b[0] > 500 && !genuineLow) genuineLow = &b;
    for (const auto& b : impostor)
        if (b[0] > 500 && (!impostorSecond || b[0] > (*impostorSecond)[0])) impostorSecond = &b;
    ASSERT_TRUE(genuineLow && impostorSecond);
    EXPECT_NEAR((*genuineLow)[2], (*impostorSecond)[2], 0.11);
    EXPECT_GT((*genuineLow)[2], 10.0);
}

TEST(EvalReport, SummaryCarriesFvcFigures) {
    const eval::EvalSummary s = TwoProtocols("set");
    const std::string text = eval::SummaryText(s), json = eval::SummaryJson(s), csv = eval::RatesCsv(s);
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\n  FMR100 [0-9.]+% \\(t [0-9]+, FMR [0-9.]+%\\), FMR1000 [0-9.]+% \\(t [0-9]+, FMR "
                         "[0-9.]+%\\), ZeroFMR [0-9.]+% \\(t 140\\)\n")))
        << text;
    const eval::Rates& zero = s.protocols[0].zeroFmr.at;
    EXPECT_EQ(zero.threshold, 140);  // one above the highest impostor score, 139
    EXPECT_TRUE(std::regex_search(json, std::regex("\"zero_fmr\": \\{\"fnmr\": [0-9.]+, \"threshold\": 140,")))
        << json;
    EXPECT_NE(json.find("\"fmr1000\": {"), std::string::npos);
    EXPECT_NE(csv.find("\npairs,ZeroFMR,"), std::string::npos);
    // Without impostors the figures are null.
    eval::EvalSummary none = s;
    none.protocols[1].comparisons.resize(12);
    eval::Summarise(none.protocols[1]);
    EXPECT_NE(eval::SummaryJson(none).find("\"fmr100\": null"), std::string::npos);
    EXPECT_NE(eval::SummaryText(none).find("FMR100 n/a"), std::string::npos);
}

}  // namespace

#endif  // QUORVANE_HAVE_EVAL

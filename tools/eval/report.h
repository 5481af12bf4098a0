// SPDX-License-Identifier: Apache-2.0
// The report folder of `quorvane eval`: the numbers as JSON and CSV, and the
// pictures as hand-written SVG. A rate without the comparisons it needs (FMR
// without impostors, FNMR without genuine ones) is null in JSON and an empty
// field in CSV; so are FMR100, FMR1000 and ZeroFMR without both classes.
#pragma once

#include <string>

#include "eval/results.h"

namespace eval {

std::string SummaryJson(const EvalSummary& summary);
// protocol,level,threshold,fmr,fnmr,false_matches,impostors,false_non_matches,genuines; then the EER lines.
std::string RatesCsv(const EvalSummary& summary);
// protocol,kind,reference,probe,score: every comparison.
std::string ScoresCsv(const EvalSummary& summary);
// FNMR against FMR, one curve per protocol, the five levels marked (labels
// that never overlap), titled with the set's name (the last component of its
// folder) and size. Logarithmic axes, or normal-deviate ones (probit); rates
// of 0 lie on a shaded strip inside the frame marked "0" (on probit axes rates
// of 1 on one marked "100%").
enum class DetAxes { kLog, kProbit };
std::string DetSvg(const EvalSummary& summary, DetAxes axes = DetAxes::kLog);
// Genuine and impostor score histograms of one protocol, each bar the share
// of its class's comparisons in the bin, both classes on one labelled scale:
// the whole range, and 0..400 where the thresholds lie.
std::string HistogramSvg(const ProtocolResult& result, const std::string& setName);

}  // namespace eval

// The report folder of `quorvane eval`: the numbers as JSON and CSV, and the
// pictures as hand-written SVG. A rate without the comparisons it needs (FMR
// without impostors, FNMR without genuine ones) is null in JSON and an empty
// field in CSV.
#pragma once

#include <string>

#include "eval/results.h"

namespace eval {

std::string SummaryJson(const EvalSummary& summary);
// protocol,level,threshold,fmr,fnmr,false_matches,impostors,false_non_matches,genuines; then the EER lines.
std::string RatesCsv(const EvalSummary& summary);
// protocol,kind,reference,probe,score: every comparison.
std::string ScoresCsv(const EvalSummary& summary);
// FNMR against FMR on logarithmic axes, one curve per protocol, the five
// levels marked.
std::string DetSvg(const EvalSummary& summary);
// Genuine and impostor score histograms of one protocol (each as a fraction
// of its own count): the whole range, and 0..400 where the thresholds lie.
std::string HistogramSvg(const ProtocolResult& result);

}  // namespace eval

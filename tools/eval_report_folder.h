// SPDX-License-Identifier: Apache-2.0
// The report folder of an evaluation (quorvane eval --report): the numbers
// and pictures written as one run, or an error naming what was written.
#pragma once

#include <string>
#include <vector>

#include "eval/dataset.h"
#include "eval/fit_image.h"
#include "eval/protocol.h"
#include "eval/report.h"
#include "eval/results.h"
#include "eval_images.h"

namespace tool {

// Makes the report folder where it is missing and tries a file in it.
bool ReportFolderWritable(const std::string& dir, std::string& error);

struct ReportInputs {
    const std::vector<eval::DatasetImage>& images;
    const std::vector<ImageResult>& results;
    const std::vector<eval::Comparison>& pairList;
    eval::FitMode mode;
    eval::DetAxes det;
    const eval::EvalSummary& summary;
};

// Writes the report folder. The summary text goes into summary.txt with the
// report's own lines, which are also returned in lines. When every file is
// written, the report files of an earlier run that this one did not write
// (the pair picture, when there is no pair to draw) are removed, so that the
// folder holds one run. False, with messages, when a file cannot be written:
// then each report file is this run's or as it was.
bool WriteReport(const std::string& reportDir, const ReportInputs& in, const std::string& text, std::string& lines);

}  // namespace tool

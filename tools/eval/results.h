// SPDX-License-Identifier: Apache-2.0
// What an evaluation found, in the form the report writers take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/error_rates.h"
#include "eval/fit_image.h"

namespace eval {

inline constexpr int32_t kLevels = 5;

struct ScoredComparison {
    std::string reference;  // file name, or "template F" for an enrolled finger
    std::string probe;
    bool genuine = false;
    int32_t score = 0;
};

struct ProtocolResult {
    std::string key;          // "pairs", "enroll"
    std::string title;        // a line that says what was compared
    std::vector<ScoredComparison> comparisons;
    ScoreSet scores{{}, {}};
    EqualError eer;
    Rates levels[kLevels];    // security levels 1..5
    // The figures of the FVC reports: the lowest FNMR at FMR <= 1 %, <= 0.1 %
    // and = 0, each with the threshold that reaches it.
    FmrLimit fmr100, fmr1000, zeroFmr;
    Distribution genuine, impostor;
};

// Fills scores, eer, levels and the distributions from comparisons.
void Summarise(ProtocolResult& result);

struct Timing {
    double extractSeconds = 0.0;   // reading, fitting and extracting every image (wall clock)
    double readMs = 0.0;           // mean time per image of reading, decoding and fitting, on its thread
    double extractCpuMs = 0.0;     // mean time per image of the image path, on its thread
    double matchSeconds = 0.0;     // the impression pairs
    double enrollSeconds = 0.0;    // consolidation and verification
    double totalSeconds = 0.0;
};

struct EvalSummary {
    std::string folder;
    FitMode mode = FitMode::kCrop;
    int32_t jobs = 1;
    int64_t images = 0;
    int64_t fingers = 0;
    std::string sizes;                  // "388 x 374", or a list when the sizes differ
    std::vector<std::string> skippedFiles;  // files of the folder whose names are not FINGER_IMPRESSION images
    int64_t extractionFailures = 0;     // images without a record (fewer than 6 minutiae, unreadable size or file)
    std::vector<std::string> failedImages;
    Distribution minutiae;              // minutiae per record made
    int64_t templates = 0;
    int64_t enrollFailures = 0;         // fingers whose three impressions gave no template
    Timing timing;
    std::vector<ProtocolResult> protocols;
};

// The text that `quorvane eval` prints (also written as summary.txt). A rate
// without the comparisons it needs (FMR without impostors, FNMR without
// genuine ones) is "n/a".
std::string SummaryText(const EvalSummary& summary);

}  // namespace eval

// SPDX-License-Identifier: Apache-2.0
// Error rates of a set of genuine and impostor scores. A comparison matches
// when its score is at least the threshold, as Quorvane_MatchTemplate decides:
//   FMR(t)  = impostor scores >= t / impostor scores
//   FNMR(t) = genuine scores  <  t / genuine scores
#pragma once

#include <cstdint>
#include <vector>

namespace eval {

struct Rates {
    int32_t threshold = 0;
    int64_t falseMatches = 0;
    int64_t impostors = 0;
    int64_t falseNonMatches = 0;
    int64_t genuines = 0;
    double fmr = 0.0;   // 0 when there are no impostor scores
    double fnmr = 0.0;  // 0 when there are no genuine scores
};

// The scores of one protocol, each list sorted ascending.
class ScoreSet {
public:
    ScoreSet(std::vector<int32_t> genuine, std::vector<int32_t> impostor);
    const std::vector<int32_t>& genuine() const { return genuine_; }
    const std::vector<int32_t>& impostor() const { return impostor_; }
    Rates At(int32_t threshold) const;

private:
    std::vector<int32_t> genuine_;
    std::vector<int32_t> impostor_;
};

// The equal error rate by the rule of the FVC reports. Over the integer
// thresholds t (every score is an integer, so these are all the operating
// points), t1 is the largest with FNMR(t1) <= FMR(t1) and t2 the smallest with
// FNMR(t2) >= FMR(t2); the EER lies between the two rates of whichever of t1
// and t2 has the smaller FMR + FNMR (t1 on a tie): [low, high] is
// [FNMR(t1), FMR(t1)] or [FMR(t2), FNMR(t2)], and eer = (low + high) / 2.
// Undefined (defined = false, all zero) without genuine or impostor scores.
struct EqualError {
    bool defined = false;
    double eer = 0.0;
    double low = 0.0;
    double high = 0.0;
    int32_t t1 = 0;
    int32_t t2 = 0;
};
EqualError EqualErrorRate(const ScoreSet& scores);

// The operating point of the lowest FNMR whose FMR is at most
// numerator / denominator: the smallest threshold t with
// falseMatches(t) * denominator <= numerator * impostors (FNMR only grows
// with t). FMR100 is 1 / 100, FMR1000 1 / 1000, ZeroFMR 0 / 1 (t one above
// the highest impostor score). Undefined without genuine or impostor scores.
struct FmrLimit {
    bool defined = false;
    Rates at;  // the rates at that threshold
};
FmrLimit LowestFnmrAtFmr(const ScoreSet& scores, int64_t numerator, int64_t denominator);

// One operating point of the DET curve per threshold where a rate changes:
// every distinct score, and one above the highest (nothing matches).
std::vector<Rates> DetCurve(const ScoreSet& scores);

// Summary of a sorted score list. Percentiles are nearest-rank: the p-th is
// the smallest score with at least p % of the scores at or below it (the
// median of an even count is the lower middle score). All zero when empty.
struct Distribution {
    int64_t count = 0;
    double mean = 0.0;
    int32_t min = 0, p5 = 0, p25 = 0, median = 0, p75 = 0, p95 = 0, max = 0;
};
Distribution Describe(const std::vector<int32_t>& sorted);
int32_t Percentile(const std::vector<int32_t>& sorted, int32_t percent);

// Fraction of scores >= threshold (0 for an empty list).
double FractionAtLeast(const std::vector<int32_t>& sorted, int32_t threshold);

}  // namespace eval

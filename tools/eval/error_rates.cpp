// SPDX-License-Identifier: Apache-2.0
#include "eval/error_rates.h"

#include <algorithm>
#include <utility>

namespace eval {

namespace {

// Binary search for the first score that is not below the threshold, so the list must be
// ascending. A score equal to the threshold counts: {10, 20, 20, 30} at 20 gives 3.
int64_t CountAtLeast(const std::vector<int32_t>& sorted, int32_t threshold) {
    return static_cast<int64_t>(sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), threshold));
}

double Ratio(int64_t a, int64_t b) { return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0; }

}  // namespace

ScoreSet::ScoreSet(std::vector<int32_t> genuine, std::vector<int32_t> impostor)
    : genuine_(std::move(genuine)), impostor_(std::move(impostor)) {
    // At searches both lists by halving and EqualErrorRate takes their ends as extremes, so both
    // rely on this order. The accessors hand out const references, which keeps it intact.
    std::sort(genuine_.begin(), genuine_.end());
    std::sort(impostor_.begin(), impostor_.end());
}

Rates ScoreSet::At(int32_t threshold) const {
    Rates r;
    r.threshold = threshold;
    r.impostors = static_cast<int64_t>(impostor_.size());
    r.genuines = static_cast<int64_t>(genuine_.size());
    r.falseMatches = CountAtLeast(impostor_, threshold);
    // Genuine scores that do not match are the rest, so the two outcomes add up to the list size
    // at any threshold.
    r.falseNonMatches = r.genuines - CountAtLeast(genuine_, threshold);
    r.fmr = Ratio(r.falseMatches, r.impostors);
    r.fnmr = Ratio(r.falseNonMatches, r.genuines);
    return r;
}

EqualError EqualErrorRate(const ScoreSet& scores) {
    EqualError e;
    // Besides leaving the result undefined, this protects front() and back() below, which need a
    // non-empty list.
    if (scores.genuine().empty() || scores.impostor().empty()) return e;
    // From one below the lowest score (everything matches) to one above the
    // highest (nothing does): FNMR <= FMR holds at the start, >= at the end.
    const int32_t lo = std::min(scores.genuine().front(), scores.impostor().front());
    const int32_t hi = std::max(scores.genuine().back(), scores.impostor().back()) + 1;
    int32_t t1 = lo, t2 = hi;
    // Each hit overwrites the last, so the upward scan ends with the largest t that qualifies. At
    // lo every score matches (FNMR 0, FMR 1), so there is at least one hit.
    for (int32_t t = lo; t <= hi; ++t) {
        const Rates r = scores.At(t);
        if (r.fnmr <= r.fmr) t1 = t;
    }
    // Scanning down leaves the smallest t instead. Where the rates are equal over a span of
    // thresholds, t2 ends up below t1.
    for (int32_t t = hi; t >= lo; --t) {
        const Rates r = scores.At(t);
        if (r.fnmr >= r.fmr) t2 = t;
    }
    const Rates r1 = scores.At(t1), r2 = scores.At(t2);
    e.defined = true;
    e.t1 = t1;
    e.t2 = t2;
    // With genuine {10, 30, 40} and impostor {5, 20}, t1 = 20 has rates 1/3 and 1/2, and t2 = 21
    // has 1/3 and 0. The second sum is smaller, so low = 0, high = 1/3 and eer = 1/6.
    if (r1.fnmr + r1.fmr <= r2.fnmr + r2.fmr) {
        e.low = r1.fnmr;
        e.high = r1.fmr;
    } else {
        e.low = r2.fmr;
        e.high = r2.fnmr;
    }
    e.eer = (e.low + e.high) / 2.0;
    return e;
}

FmrLimit LowestFnmrAtFmr(const ScoreSet& scores, int64_t numerator, int64_t denominator) {
    FmrLimit f;
    const std::vector<int32_t>& impostor = scores.impostor();
    if (scores.genuine().empty() || impostor.empty() || denominator <= 0 || numerator < 0) return f;
    // At most `allowed` impostor scores may reach the threshold: it lies one
    // above the (allowed + 1)-th highest impostor score.
    const int64_t n = static_cast<int64_t>(impostor.size());
    // The division rounds down so that the limit is not exceeded: 2,880 impostor scores at 1 /
    // 1000 allow 2 matches.
    const int64_t allowed = numerator >= denominator ? n : numerator * n / denominator;
    // For n = 2,880 and allowed = 2 this reads index 2877, the third highest score. If that score
    // is tied with higher-ranked ones, they fall below the threshold too and fewer than allowed
    // match. With allowed = n the index would be -1, hence the separate case.
    const int32_t threshold = allowed >= n ? 0 : impostor[static_cast<size_t>(n - 1 - allowed)] + 1;
    f.defined = true;
    f.at = scores.At(threshold);
    return f;
}

std::vector<Rates> DetCurve(const ScoreSet& scores) {
    std::vector<int32_t> thresholds(scores.genuine());
    thresholds.insert(thresholds.end(), scores.impostor().begin(), scores.impostor().end());
    std::sort(thresholds.begin(), thresholds.end());
    // unique drops only adjacent repeats, so it depends on the sort above.
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    if (!thresholds.empty()) thresholds.push_back(thresholds.back() + 1);
    std::vector<Rates> curve;
    curve.reserve(thresholds.size());
    for (const int32_t t : thresholds) curve.push_back(scores.At(t));
    return curve;
}

int32_t Percentile(const std::vector<int32_t>& sorted, int32_t percent) {
    if (sorted.empty()) return 0;
    const int64_t n = static_cast<int64_t>(sorted.size());
    // For 4 scores, percent 50 gives (200 + 99) / 100 = 2, the second lowest.
    int64_t rank = (percent * n + 99) / 100;  // ceil(p * n / 100), 1-based
    // Percent 0 would give rank 0 and so index -1; it is raised to the lowest score.
    rank = std::clamp<int64_t>(rank, 1, n);
    return sorted[static_cast<size_t>(rank - 1)];
}

Distribution Describe(const std::vector<int32_t>& sorted) {
    Distribution d;
    if (sorted.empty()) return d;
    d.count = static_cast<int64_t>(sorted.size());
    double sum = 0.0;
    for (const int32_t s : sorted) sum += s;
    d.mean = sum / static_cast<double>(d.count);
    d.min = sorted.front();
    d.max = sorted.back();
    d.p5 = Percentile(sorted, 5);
    d.p25 = Percentile(sorted, 25);
    d.median = Percentile(sorted, 50);
    d.p75 = Percentile(sorted, 75);
    d.p95 = Percentile(sorted, 95);
    return d;
}

// Counts the same way as ScoreSet::At, so for a list of impostor scores the result equals its fmr.
// The list must be ascending.
double FractionAtLeast(const std::vector<int32_t>& sorted, int32_t threshold) {
    return Ratio(CountAtLeast(sorted, threshold), static_cast<int64_t>(sorted.size()));
}

}  // namespace eval

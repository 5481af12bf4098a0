// SPDX-License-Identifier: Apache-2.0
#include "sim/synth/ridge_growth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace quorvane::synth {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kOrientations = 36;    // 5 degrees a step
constexpr double kPeriodStep = 0.2;  // pixels between period classes
constexpr int kMaxPeriodClasses = 24;
// Gaussian envelope of the filter, relative to the period: across the
// ridges it spans about one and a half periods, along them a little more,
// so that ridges keep straight but can still bend round a core.
constexpr double kSigmaAcross = 0.48;
constexpr double kSigmaAlong = 0.55;
constexpr double kRadiusInSigmas = 1.75;
constexpr double kSaturation = 4.0;

// Even Gabor filters for every orientation class and period class, with no
// response to a flat field and a response of 1 to a matching unit sinusoid.
class FilterBank {
public:
    FilterBank(double minPeriod, double maxPeriod) : minPeriod_(minPeriod) {
        periods_ =
            std::clamp(static_cast<int>(std::ceil((maxPeriod - minPeriod) / kPeriodStep)) + 1, 1,
                       kMaxPeriodClasses);
        const double largest = minPeriod + (periods_ - 1) * kPeriodStep;
        radius_ = static_cast<int>(std::ceil(kRadiusInSigmas * kSigmaAlong * largest));
        side_ = 2 * radius_ + 1;
        // The filters are cut to a disc; each row's taps span [r - half, r + half].
        for (int dy = -radius_; dy <= radius_; ++dy) {
            halfWidth_.push_back(static_cast<int>(
                std::floor(std::sqrt((radius_ + 0.5) * (radius_ + 0.5) - dy * dy))));
        }
        taps_.resize(static_cast<size_t>(periods_) * kOrientations * Area());
        for (int p = 0; p < periods_; ++p) {
            for (int o = 0; o < kOrientations; ++o) Build(p, o);
        }
    }

    int radius() const { return radius_; }
    int side() const { return side_; }
    int HalfWidth(int row) const { return halfWidth_[static_cast<size_t>(row)]; }
    size_t Area() const { return static_cast<size_t>(side_) * static_cast<size_t>(side_); }

    uint16_t ClassOf(double angle, double period) const {
        double turns = angle / kPi;
        turns -= std::floor(turns);
        const int o = static_cast<int>(std::lround(turns * kOrientations)) % kOrientations;
        const int p = std::clamp(static_cast<int>(std::lround((period - minPeriod_) / kPeriodStep)),
                                 0, periods_ - 1);
        return static_cast<uint16_t>(p * kOrientations + o);
    }

    const float* Filter(uint16_t filterClass) const { return taps_.data() + filterClass * Area(); }

private:
    void Build(int p, int o) {
        const double period = minPeriod_ + p * kPeriodStep;
        const double angle = kPi * o / kOrientations;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double sigmaU = kSigmaAcross * period;
        const double sigmaV = kSigmaAlong * period;
        std::vector<double> envelope(Area());
        std::vector<double> wave(Area());
        double envelopeSum = 0.0;
        double dc = 0.0;
        for (int dy = -radius_; dy <= radius_; ++dy) {
            for (int dx = -radius_; dx <= radius_; ++dx) {
                const size_t i = static_cast<size_t>((dy + radius_) * side_ + dx + radius_);
                const double u = -dx * s + dy * c;  // across the ridges
                const double v = dx * c + dy * s;   // along the ridges
                const double e =
                    std::abs(dx) > halfWidth_[static_cast<size_t>(dy + radius_)]
                        ? 0.0
                        : std::exp(-0.5 * (u * u / (sigmaU * sigmaU) + v * v / (sigmaV * sigmaV)));
                envelope[i] = e;
                wave[i] = std::cos(2.0 * kPi * u / period);
                envelopeSum += e;
                dc += e * wave[i];
            }
        }
        const double mean = dc / envelopeSum;
        double response = 0.0;
        for (size_t i = 0; i < Area(); ++i) response += envelope[i] * (wave[i] - mean) * wave[i];
        float* out = taps_.data() +
                     (static_cast<size_t>(p) * kOrientations + static_cast<size_t>(o)) * Area();
        for (size_t i = 0; i < Area(); ++i)
            out[i] = static_cast<float>(envelope[i] * (wave[i] - mean) / response);
    }

    double minPeriod_;
    int periods_ = 1;
    int radius_ = 1;
    int side_ = 3;
    std::vector<int> halfWidth_;
    std::vector<float> taps_;
};

// One filtering pass over the active pixels of a zero-padded field.
void FilterPass(const FilterBank& bank, const GrowthTargets& targets,
                const std::vector<uint16_t>& classes, const std::vector<float>& src,
                std::vector<float>& dst) {
    const int r = bank.radius();
    const int side = bank.side();
    const size_t stride = static_cast<size_t>(targets.width + 2 * r);
    for (int y = 0; y < targets.height; ++y) {
        for (int x = 0; x < targets.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(targets.width) +
                              static_cast<size_t>(x);
            const size_t padded = static_cast<size_t>(y + r) * stride + static_cast<size_t>(x + r);
            if (!targets.active[at]) {
                dst[padded] = 0.0f;
                continue;
            }
            const float* k = bank.Filter(classes[at]);
            const float* window =
                src.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x);
            // Four partial sums keep the additions independent.
            float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
            for (int row = 0; row < side; ++row, k += side, window += stride) {
                const int half = bank.HalfWidth(row);
                int col = r - half;
                const int end = r + half + 1;
                for (; col + 3 < end; col += 4) {
                    a0 += k[col] * window[col];
                    a1 += k[col + 1] * window[col + 1];
                    a2 += k[col + 2] * window[col + 2];
                    a3 += k[col + 3] * window[col + 3];
                }
                for (; col < end; ++col) a0 += k[col] * window[col];
            }
            dst[padded] = (a0 + a1) + (a2 + a3);
        }
    }
}

}  // namespace

std::vector<float> GrowRidges(const GrowthTargets& targets, int rounds, double seedSpacing,
                              Random& rng) {
    const int w = targets.width;
    const int h = targets.height;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<float> result(count, 0.0f);
    if (w <= 0 || h <= 0) return result;

    double minPeriod = 1e9;
    double maxPeriod = 0.0;
    double meanPeriod = 0.0;
    size_t activeCount = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!targets.active[i]) continue;
        minPeriod = std::min(minPeriod, static_cast<double>(targets.period[i]));
        maxPeriod = std::max(maxPeriod, static_cast<double>(targets.period[i]));
        meanPeriod += targets.period[i];
        ++activeCount;
    }
    if (activeCount == 0) return result;
    meanPeriod /= static_cast<double>(activeCount);

    const FilterBank bank(minPeriod, maxPeriod);
    std::vector<uint16_t> classes(count, 0);
    for (size_t i = 0; i < count; ++i)
        classes[i] = bank.ClassOf(targets.ridgeAngle[i], targets.period[i]);

    const int r = bank.radius();
    const size_t stride = static_cast<size_t>(w + 2 * r);
    const size_t paddedCount = stride * static_cast<size_t>(h + 2 * r);
    std::vector<float> field(paddedCount, 0.0f);
    std::vector<float> next(paddedCount, 0.0f);
    // Position of every field pixel in the padded planes.
    std::vector<size_t> at(count);
    for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
        for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
            at[y * static_cast<size_t>(w) + x] =
                (y + static_cast<size_t>(r)) * stride + x + static_cast<size_t>(r);
        }
    }
    // Sparse random seeds of either polarity, one in each cell of a grid so
    // that no part of the finger is far from a seed: each grows into a patch
    // of parallel ridges; where patches of different phase meet, ridges end
    // or fork. Wider seed spacing gives fewer minutiae.
    const double spacing = std::max(4.0, seedSpacing);
    for (double cellY = 0.0; cellY < h; cellY += spacing) {
        for (double cellX = 0.0; cellX < w; cellX += spacing) {
            const int x = std::min(w - 1, static_cast<int>(cellX + rng.Uniform() * spacing));
            const int y = std::min(h - 1, static_cast<int>(cellY + rng.Uniform() * spacing));
            const float polarity = rng.Uniform() < 0.5 ? -1.0f : 1.0f;
            const size_t i =
                static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            if (targets.active[i]) field[at[i]] = polarity;
        }
    }

    // Each round keeps what fits the local orientation and period, then
    // saturates: the patches spread by a filter radius a round, and ridges
    // lock in phase.
    for (int round = 0; round < rounds; ++round) {
        FilterPass(bank, targets, classes, field, next);
        double sumSquares = 0.0;
        for (size_t i = 0; i < count; ++i) {
            if (targets.active[i]) sumSquares += static_cast<double>(next[at[i]]) * next[at[i]];
        }
        const double rms = std::sqrt(sumSquares / static_cast<double>(activeCount));
        // A high gain makes the field nearly binary: phase walls between
        // patches must resolve into ridge endings and forks instead of fading.
        const float gain = static_cast<float>(rms > 0.0 ? kSaturation / rms : 1.0);
        for (size_t i = 0; i < count; ++i) {
            float& v = next[at[i]];
            v = std::clamp(v * gain, -1.0f, 1.0f);
        }
        field.swap(next);
    }

    // A last pass without saturation gives smooth ridge profiles; dividing by
    // the local amplitude makes them about +-1 everywhere.
    FilterPass(bank, targets, classes, field, next);
    const int box = std::max(2, static_cast<int>(std::lround(0.8 * meanPeriod)));
    std::vector<double> integral(static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1), 0.0);
    const size_t iw = static_cast<size_t>(w + 1);
    for (int y = 0; y < h; ++y) {
        double rowSum = 0.0;
        for (int x = 0; x < w; ++x) {
            const double v =
                next[at[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]];
            rowSum += v * v;
            integral[static_cast<size_t>(y + 1) * iw + static_cast<size_t>(x + 1)] =
                integral[static_cast<size_t>(y) * iw + static_cast<size_t>(x + 1)] + rowSum;
        }
    }
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - box);
        const int y1 = std::min(h, y + box + 1);
        for (int x = 0; x < w; ++x) {
            const size_t i =
                static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            if (!targets.active[i]) continue;
            const int x0 = std::max(0, x - box);
            const int x1 = std::min(w, x + box + 1);
            const double sum = integral[static_cast<size_t>(y1) * iw + static_cast<size_t>(x1)] -
                               integral[static_cast<size_t>(y0) * iw + static_cast<size_t>(x1)] -
                               integral[static_cast<size_t>(y1) * iw + static_cast<size_t>(x0)] +
                               integral[static_cast<size_t>(y0) * iw + static_cast<size_t>(x0)];
            const double meanSquare = sum / static_cast<double>((y1 - y0) * (x1 - x0));
            const double amplitude = std::sqrt(2.0 * meanSquare);
            const double v = amplitude > 1e-6 ? next[at[i]] / amplitude : 0.0;
            result[i] = static_cast<float>(std::clamp(v, -1.25, 1.25));
        }
    }
    return result;
}

}  // namespace quorvane::synth

// SPDX-License-Identifier: Apache-2.0
// The master pattern of a synthetic finger: layout, orientation and period
// fields, and the grown ridges.
#include "sim/synth/synthetic_finger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/synth/orientation_model.h"
#include "sim/synth/ridge_growth.h"
#include "sim/synth/synth_random.h"

namespace quorvane::synth {

namespace {

// Builds a finger's master pattern from a seed and maps pattern classes to names and back. The
// constructor draws the class and fingertip size, sets up the orientation model and period field,
// turns them into per-pixel angle, period and activity targets, and hands these to GrowRidges. One
// generator drives it all, so the order of its draws is part of the result: moving or adding one
// changes the finger a seed gives.
struct PatternName {
    PatternClass pattern;
    const char* name;
};

constexpr PatternName kPatternNames[] = {
    {PatternClass::kArch, "arch"},          {PatternClass::kTentedArch, "tented-arch"},
    {PatternClass::kLeftLoop, "left-loop"}, {PatternClass::kRightLoop, "right-loop"},
    {PatternClass::kWhorl, "whorl"},
};

// Shares of the classes among human fingers (roughly): loops are the most
// common, then whorls; arches are rare.
PatternClass DrawPattern(Random& rng) {
    // The limits are cumulative, giving shares of 4, 5, 32, 32 and 27 percent; u = 0.5 passes the
    // first three tests and yields a right loop.
    const double u = rng.Uniform();
    if (u < 0.04) return PatternClass::kArch;
    if (u < 0.09) return PatternClass::kTentedArch;
    if (u < 0.41) return PatternClass::kLeftLoop;
    if (u < 0.73) return PatternClass::kRightLoop;
    return PatternClass::kWhorl;
}

// The grown area reaches a little beyond the largest contact region.
constexpr double kGrownReach = 1.20;

}  // namespace

const char* PatternClassName(PatternClass pattern) {
    for (const PatternName& entry : kPatternNames) {
        if (entry.pattern == pattern) return entry.name;
    }
    return "unknown";
}

std::optional<PatternClass> PatternClassFromName(const char* name) {
    // strcmp must not be given a null pointer, so null is treated like an unknown name. Matching
    // is exact and case-sensitive.
    if (name == nullptr) return std::nullopt;
    for (const PatternName& entry : kPatternNames) {
        if (std::strcmp(entry.name, name) == 0) return entry.pattern;
    }
    return std::nullopt;
}

uint64_t FingerSeed(uint64_t setSeed, uint64_t finger) {
    return MixSeed(setSeed, finger);
}

uint64_t ImpressionSeed(uint64_t fingerSeed, uint64_t impression) {
    // The constant keeps the two derivations apart: without it, impression n of a seed would get
    // the same value as finger n of that seed.
    return MixSeed(fingerSeed ^ 0xA0761D6478BD642FULL, impression);
}

SyntheticFinger::SyntheticFinger(uint64_t fingerSeed, std::optional<PatternClass> patternClass,
                                 const FingerOptions& options)
    : seed(fingerSeed) {
    Random rng(MixSeed(fingerSeed, 0x46494E474552ULL));
    // Draw the class even when it is given, so the rest of the finger does
    // not depend on whether it was.
    const PatternClass drawn = DrawPattern(rng);
    pattern = patternClass.value_or(drawn);
    ridgePeriod = std::clamp(options.ridgePeriod, 3.0, 20.0);

    // A fingertip of about 14-16 mm by 18-21 mm at the sensor's pitch.
    semiAxisX = rng.Uniform(96.0, 114.0);
    semiAxisY = rng.Uniform(128.0, 150.0);
    // The 8 extra pixels leave a margin round the grown ellipse: a semi-axis of 100 gives a
    // half-width of 120 and a width of 248, so about 4 pixels stay free on each side.
    width = static_cast<int>(std::ceil(2.0 * kGrownReach * semiAxisX)) + 8;
    height = static_cast<int>(std::ceil(2.0 * kGrownReach * semiAxisY)) + 8;
    centreX = 0.5 * width;
    centreY = 0.5 * height;

    // The model, the period field and the growth each get a forked generator, so a change in how
    // many numbers one of them draws does not shift the others.
    Random patternRng(rng.Fork());
    const OrientationModel model(pattern, FingerLayout{centreX, centreY, semiAxisX, semiAxisY},
                                 patternRng);
    focusX = model.focusX();
    focusY = model.focusY();
    singularities = model.singularities();

    Random periodRng(rng.Fork());
    const SmoothField periodField(periodRng, 90.0, 260.0);
    // With the wave samples held to +-1.6, the limit of 0.3 keeps the period factor at them within
    // 0.52 to 1.48; at a mean of 6.5 pixels that is 3.38 to 9.62. The period must stay positive
    // because the filters divide by it.
    const double variation = std::clamp(options.periodVariation, 0.0, 0.3);

    // The perturbation and the period vary slowly: sample them coarsely.
    SampledField perturbation(0.0, 0.0, width, height, 4.0);
    SampledField periodWave(0.0, 0.0, width, height, 4.0);
    // Both grids are built with the same extent and step, so one pair of indices serves both.
    for (int j = 0; j < perturbation.rows(); ++j) {
        for (int i = 0; i < perturbation.columns(); ++i) {
            perturbation.Set(i, j, model.Perturbation(perturbation.X(i), perturbation.Y(j)));
            periodWave.Set(i, j,
                           std::clamp(periodField.At(periodWave.X(i), periodWave.Y(j)), -1.6, 1.6));
        }
    }

    GrowthTargets targets;
    targets.width = width;
    targets.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    targets.ridgeAngle.resize(count);
    targets.period.resize(count);
    targets.active.resize(count);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i =
                static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            // The sum needs no wrapping, as the filter bank reduces angles modulo pi when it picks
            // a class.
            targets.ridgeAngle[i] =
                static_cast<float>(model.StructuralAngle(x, y) + perturbation.At(x, y));
            const double wave = periodWave.At(x, y);
            targets.period[i] = static_cast<float>(ridgePeriod * (1.0 + variation * wave));
            // Distances are scaled by the enlarged semi-axes, so the ellipse's edge lies at 1;
            // pixels beyond it stay 0 in the ridges.
            const double ex = (x - centreX) / (kGrownReach * semiAxisX);
            const double ey = (y - centreY) / (kGrownReach * semiAxisY);
            targets.active[i] = ex * ex + ey * ey <= 1.0 ? 1 : 0;
        }
    }
    Random growthRng(rng.Fork());
    ridges = GrowRidges(targets, std::clamp(options.growthRounds, 1, 100),
                        std::clamp(options.seedSpacing, 4.0, 200.0), growthRng);
}

std::vector<uint8_t> RenderSensorImpression(const SyntheticFinger& finger,
                                            uint64_t impressionSeed) {
    // The buffer size must match the width and height passed to the renderer, which gets only a
    // bare pointer.
    std::vector<uint8_t> pixels(static_cast<size_t>(kSensorWidth) * kSensorHeight);
    RenderImpression(finger, impressionSeed, pixels.data(), kSensorWidth, kSensorHeight);
    return pixels;
}

}  // namespace quorvane::synth

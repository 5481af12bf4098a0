// SPDX-License-Identifier: Apache-2.0
#include "sim/synth/orientation_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvane::synth {

namespace {

constexpr double kPi = std::numbers::pi;

// The slope is zero at both ends, so a term faded in with this weight starts and settles without a
// kink.
double Smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

SmoothField::SmoothField(Random& rng, double minWavelength, double maxWavelength) {
    for (int i = 0; i < kWaves; ++i) {
        const double wavelength = rng.Uniform(minWavelength, maxWavelength);
        const double direction = rng.Uniform(0.0, 2.0 * kPi);
        // The wave vector has length 2 pi / wavelength: one wavelength along direction adds one
        // full turn to the cosine's argument.
        kx_[i] = 2.0 * kPi * std::cos(direction) / wavelength;
        ky_[i] = 2.0 * kPi * std::sin(direction) / wavelength;
        phase_[i] = rng.Uniform(0.0, 2.0 * kPi);
    }
}

double SmoothField::At(double x, double y) const {
    double sum = 0.0;
    for (int i = 0; i < kWaves; ++i) sum += std::cos(kx_[i] * x + ky_[i] * y + phase_[i]);
    // Each wave has a mean square of 1/2.
    return sum * std::sqrt(2.0 / kWaves);
}

SampledField::SampledField(double originX, double originY, double extentX, double extentY,
                           double step)
    : originX_(originX), originY_(originY), step_(step) {
    // An extent of 152 at step 3 needs 51 intervals and gets 53 points, the last one 156 from the
    // origin, so the far border lies inside the lattice.
    columns_ = std::max(2, static_cast<int>(std::ceil(extentX / step)) + 2);
    rows_ = std::max(2, static_cast<int>(std::ceil(extentY / step)) + 2);
    values_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), 0.0);
}

double SampledField::At(double x, double y) const {
    // Stopping just short of the last column keeps i at columns_ - 2 or less, so the reads of
    // row0[1] and row1[1] stay inside values_; the rows work the same way.
    const double u = std::clamp((x - originX_) / step_, 0.0, columns_ - 1.000001);
    const double v = std::clamp((y - originY_) / step_, 0.0, rows_ - 1.000001);
    const int i = static_cast<int>(u);
    const int j = static_cast<int>(v);
    const double tx = u - i;
    const double ty = v - j;
    const double* row0 = values_.data() + static_cast<size_t>(j) * static_cast<size_t>(columns_) +
                         static_cast<size_t>(i);
    const double* row1 = row0 + columns_;
    const double top = row0[0] + (row0[1] - row0[0]) * tx;
    const double bottom = row1[0] + (row1[1] - row1[0]) * tx;
    return top + (bottom - top) * ty;
}

// The draws from rng happen in a fixed order, and the number of them depends on the pattern.
// Adding, removing or reordering one changes what every later draw yields, and with it the finger
// that a given seed produces.
OrientationModel::OrientationModel(PatternClass pattern, const FingerLayout& layout, Random& rng)
    : pattern_(pattern) {
    const double cx = layout.centreX;
    const double cy = layout.centreY;
    // The core sits near the middle of the contact region, a little below it
    // more often than above, as on a pressed fingertip.
    const double coreX = cx + rng.Uniform(-10.0, 10.0);
    const double coreY = cy + rng.Uniform(-12.0, 18.0);
    switch (pattern) {
        case PatternClass::kArch: {
            archX_ = coreX;
            archY_ = coreY;
            archAmplitude_ = rng.Uniform(24.0, 42.0);
            archWidth_ = rng.Uniform(34.0, 50.0);
            archHeight_ = rng.Uniform(45.0, 70.0);
            focusX_ = archX_;
            focusY_ = archY_;
            break;
        }
        case PatternClass::kTentedArch: {
            const double deltaX = coreX + rng.Uniform(-6.0, 6.0);
            const double deltaY = coreY + rng.Uniform(36.0, 56.0);
            singularities_.push_back({coreX, coreY, true});
            singularities_.push_back({deltaX, deltaY, false});
            // Only the core's angle is bent; the 0 belongs to the delta. The entries follow the
            // order of singularities_.
            bend_ = {rng.Uniform(0.15, 0.35), 0.0};
            focusX_ = coreX + 0.4 * (deltaX - coreX);
            focusY_ = coreY + 0.4 * (deltaY - coreY);
            break;
        }
        case PatternClass::kLeftLoop:
        case PatternClass::kRightLoop: {
            // A left loop opens to the left; its delta lies to the right.
            const double side = pattern == PatternClass::kLeftLoop ? 1.0 : -1.0;
            const double deltaX = coreX + side * rng.Uniform(42.0, 68.0);
            const double deltaY = coreY + rng.Uniform(52.0, 82.0);
            singularities_.push_back({coreX, coreY, true});
            singularities_.push_back({deltaX, deltaY, false});
            bend_ = {rng.Uniform(0.45, 0.7), 0.0};
            focusX_ = coreX + 0.25 * (deltaX - coreX);
            focusY_ = coreY + 0.25 * (deltaY - coreY);
            break;
        }
        case PatternClass::kWhorl: {
            const double spread = rng.Uniform(6.0, 36.0);
            const double turn = rng.Uniform(0.0, 2.0 * kPi);
            // The two cores lie opposite each other at half the spread from (coreX, coreY), 3 to
            // 18 pixels away. With two deltas below them, the half turns of cores and deltas
            // cancel far from the pattern.
            const double dx = 0.5 * spread * std::cos(turn);
            const double dy = 0.5 * spread * std::sin(turn);
            singularities_.push_back({coreX - dx, coreY - dy, true});
            singularities_.push_back({coreX + dx, coreY + dy, true});
            singularities_.push_back(
                {coreX - rng.Uniform(52.0, 74.0), coreY + rng.Uniform(55.0, 80.0), false});
            singularities_.push_back(
                {coreX + rng.Uniform(52.0, 74.0), coreY + rng.Uniform(55.0, 80.0), false});
            focusX_ = coreX;
            focusY_ = coreY + 10.0;
            break;
        }
    }
    // A core's ridges open towards its delta, mirrored about the x axis:
    // there the zero-pole angle equals the direction from the core.
    bend_.resize(singularities_.size(), 0.0);
    open_.assign(singularities_.size(), 0.0);
    // Two entries mean a tented arch or a loop, pushed as core, then delta. Whorls keep a bend of
    // 0, so their open_ values have no effect.
    if (singularities_.size() == 2) {
        const Singularity& core = singularities_[0];
        const Singularity& delta = singularities_[1];
        // Close to the core the delta's angle is nearly a constant b, and (a - b) / 2 = a gives a
        // = -b. With the delta at (+50, +70) from the core, b is about -125.5 degrees and the
        // opening lies at 125.5, down and to the left.
        open_[0] = -std::atan2(core.y - delta.y, core.x - delta.x);
    }
    // Above the core region the ridges follow the curve of the fingertip.
    tipX_ = coreX + rng.Uniform(-8.0, 8.0);
    tipY_ = coreY + rng.Uniform(30.0, 60.0);
    tipBend_ = rng.Uniform(0.55, 0.95) * layout.semiAxisY / layout.semiAxisX;
    tipStart_ = coreY - rng.Uniform(8.0, 16.0);
    tipRamp_ = rng.Uniform(50.0, 80.0);
    wobble_ = SmoothField(rng, 70.0, 220.0);
    wobbleAmplitude_ = rng.Uniform(0.05, 0.10);
}

// Half the sum of the angles around the cores minus those around the deltas. Where atan2 jumps by
// 2 pi the result jumps by pi, which is the same ridge direction.
double OrientationModel::ZeroPoleAngle(double x, double y) const {
    double angle = 0.0;
    for (size_t i = 0; i < singularities_.size(); ++i) {
        const Singularity& s = singularities_[i];
        double a = std::atan2(y - s.y, x - s.x);
        // Near the opening the angle changes more slowly, opposite it faster: with a bend of 0.5,
        // 0.4 rad past the opening becomes about 0.205. The bend must stay below 1, or the angle
        // would run backwards there.
        if (bend_[i] != 0.0) a -= bend_[i] * std::sin(a - open_[i]);
        angle += s.isCore ? a : -a;
    }
    return 0.5 * angle;
}

double OrientationModel::ArchAngle(double x, double y) const {
    // Ridge lines y = c - A(y) * exp(-u^2 / 2) with u = (x - archX) / width:
    // their slope is A(y) * u / width * exp(-u^2 / 2).
    const double u = (x - archX_) / archWidth_;
    const double v = (y - archY_) / archHeight_;
    const double amplitude = archAmplitude_ * std::exp(-0.5 * v * v);
    // The ridges are level at the crest and far to the sides, and steepest at u = -1 and 1:
    // amplitude 34 and width 42 give a slope of about 0.49, or 26 degrees.
    return std::atan(amplitude * u / archWidth_ * std::exp(-0.5 * u * u));
}

double OrientationModel::TipAngle(double x, double y) const {
    // Slope of ellipses around (tipX, tipY), faded in above the core.
    const double weight = Smoothstep((tipStart_ - y) / tipRamp_);
    if (weight <= 0.0) return 0.0;
    // A positive weight means y is above tipStart_, which the constructor puts at least 38 pixels
    // above tipY_, so the divisor is positive and the ridges fall away on both sides of tipX_.
    const double below = std::max(tipY_ - y, 1.0);
    return weight * std::atan(tipBend_ * (x - tipX_) / below);
}

double OrientationModel::StructuralAngle(double x, double y) const {
    // A plain arch has no singularities, so ZeroPoleAngle would give 0 everywhere; its shape comes
    // from ArchAngle instead.
    const double angle = pattern_ == PatternClass::kArch ? ArchAngle(x, y) : ZeroPoleAngle(x, y);
    return angle + TipAngle(x, y);
}

double OrientationModel::Perturbation(double x, double y) const {
    // With an amplitude of at most 0.10 and a field peak of about 3.16, the ridges turn by no more
    // than about 0.32 rad, or 18 degrees.
    return wobbleAmplitude_ * wobble_.At(x, y);
}

}  // namespace quorvane::synth

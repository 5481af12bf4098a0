// SPDX-License-Identifier: Apache-2.0
// Ridge orientation and ridge period of a synthetic finger as smooth
// functions of the position: singularities of a pattern class in a
// zero-pole model, an arching term towards the fingertip and a smooth
// random perturbation.
#pragma once

#include <vector>

#include "sim/synth/synth_random.h"
#include "sim/synth/synthetic_finger.h"

namespace quorvane::synth {

// Sum of a few random plane waves with wavelengths in a given range,
// scaled to a root mean square of about 1.
class SmoothField {
public:
    SmoothField() = default;
    SmoothField(Random& rng, double minWavelength, double maxWavelength);
    double At(double x, double y) const;

private:
    static constexpr int kWaves = 5;
    double kx_[kWaves] = {};
    double ky_[kWaves] = {};
    double phase_[kWaves] = {};
};

// A smooth function sampled on a square lattice and interpolated
// bilinearly: cheap where a slowly varying quantity is read per pixel.
class SampledField {
public:
    // Lattice points at origin + (i, j) * step covering the extent.
    SampledField(double originX, double originY, double extentX, double extentY, double step);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    double X(int i) const { return originX_ + i * step_; }
    double Y(int j) const { return originY_ + j * step_; }
    void Set(int i, int j, double value) {
        values_[static_cast<size_t>(j) * static_cast<size_t>(columns_) + static_cast<size_t>(i)] =
            value;
    }
    // Positions outside the lattice take the nearest border value.
    double At(double x, double y) const;

private:
    double originX_;
    double originY_;
    double step_;
    int columns_;
    int rows_;
    std::vector<double> values_;
};

struct FingerLayout {
    double centreX = 0.0;
    double centreY = 0.0;
    double semiAxisX = 0.0;
    double semiAxisY = 0.0;
};

class OrientationModel {
public:
    // Places the singularities of the pattern class around the layout's
    // centre and draws the perturbations.
    OrientationModel(PatternClass pattern, const FingerLayout& layout, Random& rng);

    // Ridge direction at (x, y) in radians, meaningful modulo pi; 0 runs
    // along +x, pi/2 along +y (rows downwards). It is the sum of the
    // structural angle (singularities, fingertip) and a smooth perturbation.
    double RidgeAngle(double x, double y) const {
        return StructuralAngle(x, y) + Perturbation(x, y);
    }
    double StructuralAngle(double x, double y) const;
    double Perturbation(double x, double y) const;

    const std::vector<Singularity>& singularities() const { return singularities_; }
    double focusX() const { return focusX_; }
    double focusY() const { return focusY_; }

private:
    double ZeroPoleAngle(double x, double y) const;
    double ArchAngle(double x, double y) const;
    double TipAngle(double x, double y) const;

    PatternClass pattern_;
    std::vector<Singularity> singularities_;
    // Per singularity: the angle around it is bent by -bend * sin(a - open),
    // which straightens the legs of a loop (they run parallel out of the
    // opening instead of fanning out) and rounds the turn above the core.
    std::vector<double> open_;
    std::vector<double> bend_;
    double focusX_ = 0.0;
    double focusY_ = 0.0;
    // Plain arch: a bump of the ridge lines, highest at (archX_, archY_).
    double archX_ = 0.0;
    double archY_ = 0.0;
    double archAmplitude_ = 0.0;
    double archWidth_ = 0.0;
    double archHeight_ = 0.0;
    // Ridges above the core region bend along the fingertip.
    double tipX_ = 0.0;
    double tipY_ = 0.0;
    double tipBend_ = 0.0;
    double tipStart_ = 0.0;
    double tipRamp_ = 1.0;
    SmoothField wobble_;
    double wobbleAmplitude_ = 0.0;
};

}  // namespace quorvane::synth

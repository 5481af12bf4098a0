// SPDX-License-Identifier: Apache-2.0
// One impression of a synthetic finger as a sensor would capture it.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/synth/orientation_model.h"
#include "sim/synth/synth_random.h"
#include "sim/synth/synthetic_finger.h"

namespace quorvane::synth {

namespace {

constexpr double kPi = std::numbers::pi;
// The master's ridges reach 1.20 times the fingertip; the contact region's
// ragged edge and the distortion must stay inside that.
constexpr double kLargestContact = 1.08;

double Smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double Bilinear(const SyntheticFinger& finger, double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    if (ix < 0 || iy < 0 || ix + 1 >= finger.width || iy + 1 >= finger.height) return 0.0;
    const double tx = x - fx;
    const double ty = y - fy;
    const size_t at =
        static_cast<size_t>(iy) * static_cast<size_t>(finger.width) + static_cast<size_t>(ix);
    const float* row0 = finger.ridges.data() + at;
    const float* row1 = row0 + finger.width;
    const double top = row0[0] + (row0[1] - row0[0]) * tx;
    const double bottom = row1[0] + (row1[1] - row1[0]) * tx;
    return top + (bottom - top) * ty;
}

// Everything drawn for one impression.
struct Capture {
    // Placement: finger point p lands on sensor point R(rotation)(p - focus) + shift.
    double cosRotation = 1.0;
    double sinRotation = 0.0;
    double shiftX = 0.0;
    double shiftY = 0.0;
    // Elastic distortion: inside a disc around the contact centre the skin
    // sticks; outside it follows an extra rotation and translation more and
    // more (the skin is dragged), plus a gentle random displacement field.
    double contactX = 0.0;
    double contactY = 0.0;
    double stickRadius = 0.0;
    double dragReach = 1.0;
    double dragCos = 1.0;
    double dragSin = 0.0;
    double dragX = 0.0;
    double dragY = 0.0;
    SmoothField warpX;
    SmoothField warpY;
    double warpAmplitude = 0.0;
    // Contact region and skin condition.
    double pressure = 0.0;
    double contact = 1.0;
    double shape[3] = {};
    double shapeCos[3] = {};
    double shapeSin[3] = {};
    // Grey levels.
    double background = 0.0;
    double gradientX = 0.0;
    double gradientY = 0.0;
    double valleyDrop = 0.0;
    double ridge = 0.0;
    uint64_t noiseSeeds[7] = {};
};

Capture DrawCapture(const SyntheticFinger& finger, Random& rng, const ImpressionOptions& options) {
    Capture c;
    const double rotation = options.maxRotationDegrees * kPi / 180.0 * rng.Triangular();
    c.cosRotation = std::cos(rotation);
    c.sinRotation = std::sin(rotation);
    c.shiftX = options.maxShiftX * rng.Triangular();
    c.shiftY = options.maxShiftY * rng.Triangular();

    const double strength = std::max(0.0, options.distortion);
    const double cx = finger.centreX - finger.focusX;
    const double cy = finger.centreY - finger.focusY;
    c.contactX = c.cosRotation * cx - c.sinRotation * cy + c.shiftX + rng.Uniform(-15.0, 15.0);
    c.contactY = c.sinRotation * cx + c.cosRotation * cy + c.shiftY + rng.Uniform(-15.0, 15.0);
    c.stickRadius = rng.Uniform(25.0, 45.0);
    c.dragReach = rng.Uniform(45.0, 80.0);
    const double drag = strength * rng.Uniform(-3.0, 3.0) * kPi / 180.0;
    c.dragCos = std::cos(drag);
    c.dragSin = std::sin(drag);
    c.dragX = strength * rng.Uniform(-3.0, 3.0);
    c.dragY = strength * rng.Uniform(-3.0, 3.0);
    c.warpX = SmoothField(rng, 60.0, 160.0);
    c.warpY = SmoothField(rng, 60.0, 160.0);
    c.warpAmplitude = strength * rng.Uniform(0.5, 1.3);

    const double lo = std::min(options.minPressure, options.maxPressure);
    const double hi = std::max(options.minPressure, options.maxPressure);
    c.pressure = std::clamp(rng.Uniform(lo, hi), -1.0, 1.0);
    // Pressing harder (or a moister skin) widens the contact.
    const double t = std::clamp(0.5 + 0.4 * c.pressure + 0.35 * rng.Triangular(), 0.0, 1.0);
    c.contact = std::clamp(options.minContact + (options.maxContact - options.minContact) * t, 0.2,
                           kLargestContact);
    for (int k = 0; k < 3; ++k) {
        c.shape[k] = rng.Uniform(-0.025, 0.025);
        const double phase = rng.Uniform(0.0, 2.0 * kPi);
        c.shapeCos[k] = std::cos(phase);
        c.shapeSin[k] = std::sin(phase);
    }

    c.background = options.backgroundLevel + rng.Uniform(-12.0, 12.0);
    const double slope = rng.Uniform(0.0, 0.12);
    const double slopeDirection = rng.Uniform(0.0, 2.0 * kPi);
    c.gradientX = slope * std::cos(slopeDirection);
    c.gradientY = slope * std::sin(slopeDirection);
    c.valleyDrop = rng.Uniform(4.0, 22.0);
    c.ridge = options.ridgeLevel + rng.Uniform(-15.0, 15.0);
    for (uint64_t& s : c.noiseSeeds) s = rng.Fork();
    return c;
}

struct Point {
    double x;
    double y;
};

// The master position seen at a sensor position (sensor pixels from the
// sensor's centre).
Point SensorToMaster(const SyntheticFinger& finger, const Capture& c, double sx, double sy) {
    // Skin displacement in the sensor plane.
    double dx = sx - c.contactX;
    double dy = sy - c.contactY;
    const double d = std::sqrt(dx * dx + dy * dy);
    double brake = 0.0;
    if (d > c.stickRadius) {
        const double e = (d - c.stickRadius) / c.dragReach;
        brake = 1.0 - std::exp(-e * e);
    }
    const double draggedX = c.dragCos * dx - c.dragSin * dy + c.dragX;
    const double draggedY = c.dragSin * dx + c.dragCos * dy + c.dragY;
    dx += brake * (draggedX - dx);
    dy += brake * (draggedY - dy);
    const double skinX = c.contactX + dx + c.warpAmplitude * c.warpX.At(sx, sy);
    const double skinY = c.contactY + dy + c.warpAmplitude * c.warpY.At(sx, sy);

    // Back to the finger's master pattern.
    const double ux = skinX - c.shiftX;
    const double uy = skinY - c.shiftY;
    const double px = finger.focusX + c.cosRotation * ux + c.sinRotation * uy;
    const double py = finger.focusY - c.sinRotation * ux + c.cosRotation * uy;
    return {px, py};
}

// Grey level at a sensor position that sees master position (px, py).
double ShadePoint(const SyntheticFinger& finger, const Capture& c, double sx, double sy, double px,
                  double py) {
    // Where the skin touches: a wobbly ellipse with a soft, ragged edge.
    const double ex = (px - finger.centreX) / (finger.semiAxisX * c.contact);
    const double ey = (py - finger.centreY) / (finger.semiAxisY * c.contact);
    const double radius = std::sqrt(ex * ex + ey * ey);
    // Harmonics 2..4 of the outline: powers of the unit vector towards (ex, ey)
    // taken as a complex number, against the phases' unit vectors.
    const double ux1 = radius > 0.0 ? ex / radius : 1.0;
    const double uy1 = radius > 0.0 ? ey / radius : 0.0;
    double ux = ux1 * ux1 - uy1 * uy1;
    double uy = 2.0 * ux1 * uy1;
    double outline = 1.0;
    for (int k = 0; k < 3; ++k) {
        outline += c.shape[k] * (ux * c.shapeCos[k] - uy * c.shapeSin[k]);
        const double nx = ux * ux1 - uy * uy1;
        uy = ux * uy1 + uy * ux1;
        ux = nx;
    }
    const double rho = radius / outline + 0.035 * ValueNoise(c.noiseSeeds[0], px / 9.0, py / 9.0);
    const double edge = (1.0 - rho) * finger.semiAxisX * c.contact;  // about pixels inside the edge
    const double coverage = Smoothstep(edge / 7.0);

    const double base = c.background + c.gradientX * sx + c.gradientY * sy +
                        6.0 * ValueNoise(c.noiseSeeds[1], sx / 45.0, sy / 45.0);
    if (coverage <= 0.0) return base;

    // Local skin condition: the impression's pressure, patchy, and lighter
    // towards the edge of the contact.
    const double q = c.pressure + 0.3 * FractalNoise(c.noiseSeeds[2], sx / 26.0, sy / 26.0) -
                     0.9 * (1.0 - Smoothstep(edge / 22.0));
    const double v = Bilinear(finger, px, py);
    // Ridge edges are a little ragged: the width wavers along each ridge.
    const double ragged = 0.2 * ValueNoise(c.noiseSeeds[6], px / 1.6, py / 1.6);
    const double threshold = std::clamp(-0.5 * q + ragged, -0.8, 0.85);
    double ink = Smoothstep((v - threshold) / 0.55 + 0.5);
    if (q < 0.0) {
        // Dry skin: ridges break up into pieces.
        const double n = ValueNoise(c.noiseSeeds[3], px / 2.6, py / 2.6);
        ink *= Smoothstep((n + 1.6 + 1.2 * q) * 2.5);
    } else {
        // Wet skin: moisture fills valleys in blotches.
        const double n = FractalNoise(c.noiseSeeds[4], px / 3.5, py / 3.5);
        ink = std::max(ink, 0.85 * Smoothstep((n - 1.0 + 0.8 * q) * 3.0));
    }
    const double ridge = c.ridge + 16.0 * FractalNoise(c.noiseSeeds[5], sx / 16.0, sy / 16.0);
    const double valley = base - c.valleyDrop;
    return base - coverage * (c.valleyDrop + ink * (valley - ridge));
}

}  // namespace

void RenderImpression(const SyntheticFinger& finger, uint64_t impressionSeed, uint8_t* pixels,
                      int width, int height, const ImpressionOptions& options) {
    if (pixels == nullptr || width <= 0 || height <= 0 || finger.ridges.empty()) return;
    Random rng(MixSeed(finger.seed ^ 0x696D7072657373ULL, impressionSeed));
    const Capture capture = DrawCapture(finger, rng, options);
    const double scale = options.scale > 0.0 ? options.scale : 1.0;

    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // The mapping to the master is smooth: sample it every few sensor pixels.
    const double originX = -0.5 * width / scale;
    const double originY = -0.5 * height / scale;
    SampledField masterX(originX, originY, width / scale, height / scale, 3.0);
    SampledField masterY(originX, originY, width / scale, height / scale, 3.0);
    for (int j = 0; j < masterX.rows(); ++j) {
        for (int i = 0; i < masterX.columns(); ++i) {
            const Point p = SensorToMaster(finger, capture, masterX.X(i), masterX.Y(j));
            masterX.Set(i, j, p.x);
            masterY.Set(i, j, p.y);
        }
    }
    std::vector<float> shade(w * h);
    for (size_t y = 0; y < h; ++y) {
        const double sy = (static_cast<double>(y) + 0.5 - 0.5 * height) / scale;
        for (size_t x = 0; x < w; ++x) {
            const double sx = (static_cast<double>(x) + 0.5 - 0.5 * width) / scale;
            const double px = masterX.At(sx, sy);
            const double py = masterY.At(sx, sy);
            shade[y * w + x] = static_cast<float>(ShadePoint(finger, capture, sx, sy, px, py));
        }
    }

    // The sensor's own blur, a separable [1 2 1] / 4 kernel, clamped at the
    // borders; then noise and quantisation.
    std::vector<float> blurred(w * h);
    for (size_t y = 0; y < h; ++y) {
        const float* row = shade.data() + y * w;
        for (size_t x = 0; x < w; ++x) {
            const float left = row[x > 0 ? x - 1 : x];
            const float right = row[x + 1 < w ? x + 1 : x];
            blurred[y * w + x] = 0.25f * (left + right) + 0.5f * row[x];
        }
    }
    const double noise = std::max(0.0, options.noise);
    for (size_t y = 0; y < h; ++y) {
        const float* up = blurred.data() + (y > 0 ? y - 1 : y) * w;
        const float* mid = blurred.data() + y * w;
        const float* down = blurred.data() + (y + 1 < h ? y + 1 : y) * w;
        for (size_t x = 0; x < w; ++x) {
            const double value = 0.25 * (up[x] + down[x]) + 0.5 * mid[x] + noise * rng.Normal();
            pixels[y * w + x] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        }
    }
}

}  // namespace quorvane::synth

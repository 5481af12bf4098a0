// SPDX-License-Identifier: Apache-2.0
// Synthetic fingerprints for the virtual module, the demo and the tests.
//
// A SyntheticFinger is a master ridge pattern grown once from a seed: an
// orientation field with the cores and deltas of a pattern class, a smoothly
// varying ridge period, and ridges grown from noise by repeated oriented
// band-pass filtering, so that ridge endings and bifurcations arise where
// ridge fronts meet. RenderImpression then "presses" the finger on a sensor:
// placement, rotation, partial contact, elastic distortion, pressure (dry or
// wet), background and noise, all drawn from an impression seed.
//
// Part of the library only as the virtual module's finger, never of the feature
// road: this code uses floating point and allocates.
// Everything is seeded by its own generator, so the same seeds give the same
// bytes with any standard library (up to libm differences between platforms).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane::synth {

// The module's sensor image and the SDK's working size it is resampled to.
inline constexpr int kSensorWidth = 152;
inline constexpr int kSensorHeight = 200;
inline constexpr int kWorkingWidth = 212;
inline constexpr int kWorkingHeight = 279;
// Output pixels per sensor pixel for images at the working pitch (about
// 500 dpi): 212 x 279 working-size images or dataset-like 300 x 300 images.
inline constexpr double kWorkingScale = 279.0 / 200.0;

enum class PatternClass : uint8_t { kArch, kTentedArch, kLeftLoop, kRightLoop, kWhorl };

// "arch", "tented-arch", "left-loop", "right-loop", "whorl".
const char* PatternClassName(PatternClass pattern);
std::optional<PatternClass> PatternClassFromName(const char* name);

struct FingerOptions {
    // Mean ridge period in sensor pixels. 6.5 becomes about 9 pixels at the
    // working size, the period of a 500-dpi image.
    double ridgePeriod = 6.5;
    // Relative spread of the period over the finger (smooth, +-).
    double periodVariation = 0.08;
    // The ridges grow from random seeds about this many pixels apart by
    // rounds of oriented filtering; minutiae arise where patches grown from
    // different seeds meet. Wider spacing gives fewer minutiae but needs more
    // rounds to fill the finger (a round spreads a patch by about a period).
    // The defaults give about 35 minutiae over a sensor's area.
    double seedSpacing = 32.0;
    int growthRounds = 10;
};

struct Singularity {
    double x = 0.0;  // master pixels
    double y = 0.0;
    bool isCore = true;  // core (loop centre) or delta
};

// A finger's master ridge pattern, in master pixels of the sensor's pitch.
struct SyntheticFinger {
    explicit SyntheticFinger(uint64_t seed, std::optional<PatternClass> pattern = std::nullopt,
                             const FingerOptions& options = FingerOptions{});

    uint64_t seed = 0;
    PatternClass pattern = PatternClass::kLeftLoop;
    double ridgePeriod = 6.5;
    int width = 0;  // master size in pixels
    int height = 0;
    // Ridge field, row by row: about +1 on a ridge centre, -1 in a valley,
    // 0 outside the grown area.
    std::vector<float> ridges;
    // The fingertip's full contact region: an ellipse with these semi-axes.
    double centreX = 0.0;
    double centreY = 0.0;
    double semiAxisX = 0.0;
    double semiAxisY = 0.0;
    // The point a sensor is aimed at: the core region (between the cores of a
    // whorl, the top of an arch).
    double focusX = 0.0;
    double focusY = 0.0;
    std::vector<Singularity> singularities;
};

// Variation of one impression. Each random quantity is drawn from the
// impression seed within the ranges below; the defaults give the spread of
// ordinary captures of a cooperative user.
struct ImpressionOptions {
    // Output pixels per sensor pixel (kWorkingScale for working-pitch images).
    double scale = 1.0;
    // Rotation of the finger within +-maxRotationDegrees, and offset of the
    // sensor's centre from the finger's focus in sensor pixels; both are
    // drawn from a triangular spread, so small ones are the most common.
    double maxRotationDegrees = 20.0;
    double maxShiftX = 20.0;
    double maxShiftY = 26.0;
    // Strength of the elastic skin distortion (0 = rigid, 1 = ordinary).
    double distortion = 1.0;
    // Pressure / skin condition: -1 very dry (thin, broken ridges), 0 normal,
    // +1 very wet (thick ridges that merge). Drawn within [min, max].
    double minPressure = -0.6;
    double maxPressure = 0.6;
    // Size of the contact region relative to the full fingertip, drawn within
    // [min, max] and coupled to the pressure; at most 1.08 (the ridges are
    // grown a little beyond the fingertip and no further).
    double minContact = 0.82;
    double maxContact = 1.04;
    // Grey levels: background (no contact) and ridge; both vary a little.
    double backgroundLevel = 218.0;
    double ridgeLevel = 45.0;
    // Sensor noise standard deviation in grey levels.
    double noise = 5.0;
};

// Renders one impression into pixels (width * height bytes, row by row,
// 0 black .. 255 white, ridges dark), the sensor's centre at the image's
// centre. Nothing is written when pixels is null or a size is not positive.
void RenderImpression(const SyntheticFinger& finger, uint64_t impressionSeed, uint8_t* pixels,
                      int width, int height,
                      const ImpressionOptions& options = ImpressionOptions{});

// A 152 x 200 sensor impression with the default variation.
std::vector<uint8_t> RenderSensorImpression(const SyntheticFinger& finger, uint64_t impressionSeed);

// Seed of finger number `finger` of a set drawn from `setSeed`, and of its
// impression number `impression`; stable, so finger 7 is the same finger
// however many fingers a set has.
uint64_t FingerSeed(uint64_t setSeed, uint64_t finger);
uint64_t ImpressionSeed(uint64_t fingerSeed, uint64_t impression);

}  // namespace quorvane::synth

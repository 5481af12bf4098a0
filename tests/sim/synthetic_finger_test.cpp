// SPDX-License-Identifier: Apache-2.0
// The synthetic finger generator: reproducible, and its impressions look like
// fingerprints to the extraction (dark ridges on a light ground, at the period
// the extraction expects).
#if __has_include("sim/synth/synthetic_finger.h")

#include "sim/synth/synthetic_finger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvane::synth {
namespace {

using Image = std::vector<uint8_t>;

Image Render(const SyntheticFinger& finger, uint64_t seed, int w, int h,
             const ImpressionOptions& options = ImpressionOptions{}) {
    Image pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    RenderImpression(finger, seed, pixels.data(), w, h, options);
    return pixels;
}

// Share of 8 x 8 blocks whose grey levels spread (standard deviation over 25):
// blocks with ridges in them.
double RidgeBlockShare(const Image& image, int w, int h) {
    int ridged = 0, blocks = 0;
    for (int by = 0; by + 8 <= h; by += 8) {
        for (int bx = 0; bx + 8 <= w; bx += 8) {
            double sum = 0, squares = 0;
            for (int y = by; y < by + 8; ++y) {
                for (int x = bx; x < bx + 8; ++x) {
                    const double v = image[static_cast<size_t>(y * w + x)];
                    sum += v;
                    squares += v * v;
                }
            }
            const double mean = sum / 64;
            ridged += squares / 64 - mean * mean > 25.0 * 25.0;
            ++blocks;
        }
    }
    return static_cast<double>(ridged) / blocks;
}

// Ridge period near the image centre: along short lines in 24 directions
// from points of a grid, the direction that crosses most ridges runs across
// them; two crossings of the median grey a period. Returns the median over
// the points.
double CentralRidgePeriod(const Image& image, int w, int h, int lineLength) {
    Image centre;
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int x = w / 4; x < 3 * w / 4; ++x)
            centre.push_back(image[static_cast<size_t>(y * w + x)]);
    std::nth_element(centre.begin(), centre.begin() + static_cast<long>(centre.size() / 2),
                     centre.end());
    const int threshold = centre[centre.size() / 2];
    std::vector<double> periods;
    for (int py = h / 3; py <= 2 * h / 3; py += h / 12) {
        for (int px = w / 3; px <= 2 * w / 3; px += w / 12) {
            int most = 0;
            for (int d = 0; d < 24; ++d) {
                const double angle = d * 3.14159265358979 / 24;
                int crossings = 0;
                bool dark = image[static_cast<size_t>(py * w + px)] < threshold;
                for (int t = 1; t <= lineLength; ++t) {
                    const int x = px + static_cast<int>(std::lround(t * std::cos(angle)));
                    const int y = py + static_cast<int>(std::lround(t * std::sin(angle)));
                    if (x < 0 || y < 0 || x >= w || y >= h) break;
                    const bool now = image[static_cast<size_t>(y * w + x)] < threshold;
                    crossings += now != dark;
                    dark = now;
                }
                most = std::max(most, crossings);
            }
            if (most > 0) periods.push_back(2.0 * lineLength / most);
        }
    }
    std::sort(periods.begin(), periods.end());
    return periods.empty() ? 0.0 : periods[periods.size() / 2];
}

const SyntheticFinger& SharedFinger() {
    static const SyntheticFinger finger(FingerSeed(2024, 1));
    return finger;
}

TEST(SyntheticFinger, SameSeedsGiveTheSameBytes) {
    const SyntheticFinger again(FingerSeed(2024, 1));
    EXPECT_EQ(again.pattern, SharedFinger().pattern);
    EXPECT_EQ(again.ridges, SharedFinger().ridges);
    EXPECT_EQ(RenderSensorImpression(again, 5), RenderSensorImpression(SharedFinger(), 5));
}

TEST(SyntheticFinger, DifferentSeedsGiveDifferentImages) {
    const Image first = RenderSensorImpression(SharedFinger(), 1);
    EXPECT_NE(first, RenderSensorImpression(SharedFinger(), 2));
    const SyntheticFinger other(FingerSeed(2024, 2), SharedFinger().pattern);
    EXPECT_NE(first, RenderSensorImpression(other, 1));
}

// Every pattern class, with the default variation: a sensor image with dark
// ridges on a light ground covering most of the sensor.
TEST(SyntheticFinger, ImpressionsOfEveryClassShowRidges) {
    const PatternClass classes[] = {PatternClass::kArch, PatternClass::kTentedArch,
                                    PatternClass::kLeftLoop, PatternClass::kRightLoop,
                                    PatternClass::kWhorl};
    uint64_t seed = 100;
    for (PatternClass pattern : classes) {
        const SyntheticFinger finger(++seed, pattern);
        ASSERT_EQ(finger.pattern, pattern);
        for (uint64_t impression = 1; impression <= 2; ++impression) {
            const Image image = RenderSensorImpression(finger, impression);
            ASSERT_EQ(image.size(), static_cast<size_t>(kSensorWidth * kSensorHeight));
            size_t dark = 0, light = 0;
            for (uint8_t v : image) {
                dark += v < 100;
                light += v > 150;
            }
            SCOPED_TRACE(PatternClassName(pattern));
            EXPECT_GT(dark, image.size() / 6);
            EXPECT_GT(light, image.size() / 5);
            EXPECT_GT(RidgeBlockShare(image, kSensorWidth, kSensorHeight), 0.6);
        }
    }
}

// The extraction expects about 8 to 10 pixels a ridge at the working pitch;
// the sensor sees the same finger 1.395 times coarser.
TEST(SyntheticFinger, RidgePeriodAtSensorAndWorkingPitch) {
    ImpressionOptions calm;
    calm.minPressure = calm.maxPressure = 0.0;
    calm.maxRotationDegrees = 0.0;
    for (uint64_t impression = 1; impression <= 3; ++impression) {
        const Image sensor = Render(SharedFinger(), impression, kSensorWidth, kSensorHeight, calm);
        const double sensorPeriod = CentralRidgePeriod(sensor, kSensorWidth, kSensorHeight, 48);
        EXPECT_GT(sensorPeriod, 5.3);
        EXPECT_LT(sensorPeriod, 7.8);
        ImpressionOptions working = calm;
        working.scale = kWorkingScale;
        const Image image =
            Render(SharedFinger(), impression, kWorkingWidth, kWorkingHeight, working);
        const double workingPeriod = CentralRidgePeriod(image, kWorkingWidth, kWorkingHeight, 67);
        EXPECT_GT(workingPeriod, 7.5);
        EXPECT_LT(workingPeriod, 10.8);
    }
}

TEST(SyntheticFinger, NothingIsWrittenForAnUnusableBuffer) {
    Image pixels(16, 7);
    RenderImpression(SharedFinger(), 1, nullptr, kSensorWidth, kSensorHeight);
    RenderImpression(SharedFinger(), 1, pixels.data(), 0, 4);
    RenderImpression(SharedFinger(), 1, pixels.data(), 4, -1);
    EXPECT_EQ(pixels, Image(16, 7));
}

}  // namespace
}  // namespace quorvane::synth

#endif

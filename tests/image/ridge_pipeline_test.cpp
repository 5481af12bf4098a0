// SPDX-License-Identifier: Apache-2.0
// The step runner, the accepted sizes, and the ten steps on real images.
#include <gtest/gtest.h>

#include <climits>

#include "image/preprocess.h"
#include "image/ridge_pipeline.h"
#include "image/step_scratch.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

// Tests the chain of ten ridge steps as a whole: the sizes it accepts, the memory it touches, the
// order in which an observer is called, and the state it leaves behind. A work area holds the
// image together with the planes derived from it, and the steps change that area in place.
// Intermediate results therefore have to be caught by an observer, while the final skeleton,
// orientations and periods are read from the planes after the run.
TEST(RidgeStepsAcceptSize, WorkingSizeAndLimits) {
    struct Case {
        int32_t w, h;
        bool accepted;
    } cases[] = {{212, 279, true}, {152, 200, true}, {300, 300, true}, {256, 364, true}, {388, 374, true},
                 {397, 397, true}, {398, 398, false}, {640, 480, false}, {13, 5, true}, {5, 5, true},
                 {4, 100, false}, {100, 4, false}, {1, 1, false}, {0, 0, false}, {-5, 10, false},
                 {10, -5, false}, {INT32_MAX, 2, false}, {2, INT32_MAX, false}, {INT32_MIN, INT32_MIN, false},
                 {2000, 5, true}, {4000, 5, false}, {300, 480, true}, {296, 560, false}};
    // Both sides must be at least 5, and the shape counts beyond that: 2000 x 5 passes, 4000 x 5
    // does not, though it has far fewer pixels than the accepted 397 x 397. The INT32_MAX cases
    // have products that do not fit in 32 bits.
    for (const Case& c : cases) EXPECT_EQ(RidgeStepsAcceptSize(c.w, c.h), c.accepted) << c.w << "x" << c.h;
    // At the working size the steps stay within the first 74000 bytes.
    EXPECT_LT(OrientationFieldReach(212, 279), 74000u);
}

// Largest extent declared by the filters and steps at this size. Values that fail Reaches are left
// out of the maximum, and the result is 0 if none passes.
size_t FurthestReach(int32_t w, int32_t h) {
    size_t m = 0;
    for (size_t r : {MeanFilterReach(w, h), WeightedSmoothReach(w, h), LocalContrastReach(w, h),
                     OrientationFieldReach(w, h), RidgeSmoothingReach(w, h), BinarizeByRingReach(w, h),
                     BinarizeByLocalMeanReach(w, h), MajorityFilterReach(w, h), OrientationRefinementReach(w, h),
                     RidgePeriodReach(w, h), ThinningReach(w, h)})
        if (Reaches(r) && r > m) m = r;
    return m;
}

// Every filter and step on odd, tiny, huge and negative sizes: no step
// writes beyond what it declares (a step whose own scratch fits still runs
// at a size the chain refuses), and an image that does not fit in the area
// leaves it alone.
TEST(RidgeSteps, AnySizeIsSafe) {
    const std::pair<int32_t, int32_t> sizes[] = {
        {13, 5}, {5, 5}, {6, 6}, {7, 7}, {8, 13}, {45, 45}, {300, 300}, {397, 397}, {398, 398}, {1, 1},
        {0, 0}, {-1, 5}, {5, -1}, {4, 100}, {100, 4}, {3, 3}, {2000, 5}, {40000, 5}, {204800, 1}, {1, 204800},
        {INT32_MAX, 2}, {2, INT32_MAX}, {INT32_MIN, INT32_MIN}, {65536, 65536}, {320, 320}};
    auto work = testutil::NewWorkArea();
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The pattern is laid down anew for each size, before the image goes in, so that bytes
        // written for the previous size cannot hide or fake a stray write.
        std::memset(work->bytes, 0xA5, kWorkAreaSize);
        // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and seem to
        // fit.
        const bool fits = w > 0 && h > 0 && int64_t{w} * h <= int64_t{kWorkAreaSize};
        if (fits) testutil::Put(*work, testutil::Whorl(w, h, 9.0));
        const ExtractionPlanes planes = ExtractionPlanesOf(*work, w, h);
        MeanFilter3x3(planes.image, planes.behindImage);
        NormalizeLocalContrast(planes.image, planes.behindImage);
        WeightedSmooth3x3(planes.image, planes.behindImage);
        const bool accepted = RidgeStepsAcceptSize(w, h);
        // The steps are called directly, past the size check of RunRidgeSteps, so each one's own
        // handling of a refused size is exercised as well.
        for (const RidgeStep& step : kRidgeSteps) step.run(planes);
        // The image itself was written by the test, so at least w * h bytes are exempt when it
        // fits. When it does not, the limit is 0 and the whole area must still hold the pattern.
        const size_t limit = fits ? std::max(FurthestReach(w, h), size_t(int64_t{w} * h)) : 0;
        for (size_t i = limit; i < kWorkAreaSize; ++i) ASSERT_EQ(work->bytes[i], 0xA5) << i;
        if (accepted) {
            EXPECT_LE(limit, kWorkAreaSize);
            EXPECT_EQ(RunRidgeSteps(planes), FeatureResult::kOk);
        } else {
            EXPECT_EQ(RunRidgeSteps(planes), FeatureResult::kSizeNotAccepted);
        }
    }
}

// Writes down the steps it sees.
class StepList : public StepObserver {
public:
    std::vector<int> seen;
    void AfterStep(int32_t step, const char*, const ExtractionPlanes& planes) override {
        EXPECT_EQ(planes.image.w, 212);
        EXPECT_EQ(planes.image.h, 279);
        seen.push_back(step);
    }
};

TEST(RunRidgeSteps, ObserverSeesTheTenStepsInOrder) {
    auto work = testutil::NewWorkArea();
    testutil::Put(*work, testutil::Whorl(212, 279, 9.0));
    StepList observer;
    EXPECT_EQ(RunRidgeSteps(ExtractionPlanesOf(*work, 212, 279), &observer), FeatureResult::kOk);
    EXPECT_EQ(observer.seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    observer.seen.clear();
    // A refused size must be reported before the first step, so the observer is not called at all.
    EXPECT_EQ(RunRidgeSteps(ExtractionPlanesOf(*work, 4, 4), &observer), FeatureResult::kSizeNotAccepted);
    EXPECT_TRUE(observer.seen.empty());
}

// What the minutiae steps receive, on real fingerprints.
struct Observed : StepObserver {
    double foregroundAfterMask = 0;
    bool binaryAfterRing = true, binaryAfterMajority = true;
    void AfterStep(int32_t step, const char*, const ExtractionPlanes& p) override {
        const int nb = p.grid.bw * p.grid.bh;
        // Step 2 is the first to write the orientation plane. Bit 128 of a block marks background,
        // so the blocks without it are the foreground.
        if (step == 2) {
            int fg = 0;
            for (int b = 0; b < nb; ++b) fg += !(p.orientation.blocks[b] & 128);
            foregroundAfterMask = double(fg) / nb;
        }
        // The pixels must be examined at these moments: the smoothing in step 6 runs on the result
        // of step 4, and thinning in step 10 replaces that of step 8.
        if (step == 4 || step == 8) {
            bool binary = true;
            for (int i = 0; i < p.image.w * p.image.h; ++i)
                binary = binary && (p.image.pixels[i] == 0 || p.image.pixels[i] == 255);
            (step == 4 ? binaryAfterRing : binaryAfterMajority) = binary;
        }
    }
};

TEST(RidgeSteps, RealImagesGivePlausiblePlanes) {
    const std::vector<Image> windows = testutil::DatasetWindows(20);
    if (windows.empty()) GTEST_SKIP() << "image sets not found at " << testutil::DatasetsDir();
    auto work = testutil::NewWorkArea();
    const int w = 212, h = 279;
    for (size_t n = 0; n < windows.size(); ++n) {
        SCOPED_TRACE("window " + std::to_string(n));
        testutil::Put(*work, windows[n]);
        const ExtractionPlanes p = ExtractionPlanesOf(*work, w, h);
        // The filters run before the chain and in this order, each working on the output of the
        // one before.
        MeanFilter3x3(p.image, p.behindImage);
        NormalizeLocalContrast(p.image, p.behindImage);
        WeightedSmooth3x3(p.image, p.behindImage);
        Observed seen;
        ASSERT_EQ(RunRidgeSteps(p, &seen), FeatureResult::kOk);
        EXPECT_GT(seen.foregroundAfterMask, 0.2);
        EXPECT_TRUE(seen.binaryAfterRing);
        EXPECT_TRUE(seen.binaryAfterMajority);

        int skeleton = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = p.image.pixels[y * w + x];
                ASSERT_TRUE(v == 0 || v == 255);
                // Ridges are black, so a white frame means that no skeleton pixel lies on the
                // image border.
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                    ASSERT_EQ(v, 255);
                }
                skeleton += v == 0;
            }
        EXPECT_GT(skeleton, 500);
        // At 212 x 279 the upper bound is 59148 / 5 = 11829 black pixels; thinned ridges cover a
        // small part of the image.
        EXPECT_LT(skeleton, w * h / 5);
        for (int b = 0; b < p.grid.bw * p.grid.bh; ++b) {
            const uint8_t o = p.orientation.blocks[b], period = p.period.blocks[b];
            // The low seven bits hold the orientation, 0 to 119; bit 128 is masked off first
            // because it would push background blocks over the bound.
            ASSERT_LT(o & 127, 120);
            // Period 0 is reserved for background. A foreground block must have a value even where
            // nothing was measured, within 4 to 36.
            if (o & 128)
                ASSERT_EQ(period, 0);
            else
                ASSERT_TRUE(period >= 4 && period <= 36) << int(period);
        }
    }
}

}  // namespace
}  // namespace quorvane

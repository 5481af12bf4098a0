// SPDX-License-Identifier: Apache-2.0
// The library's image steps against their plain renderings (ridge_reference.h),
// step by step along the extraction chain, on synthetic images of many sizes
// and on windows of real fingerprint images.
#include <gtest/gtest.h>

#include "image/preprocess.h"
#include "image/ridge_pipeline.h"
#include "image/ridge_steps.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

// Runs the library and a plain reference side by side and demands identical bytes after each
// filter and step. Because the library works in place, the state before a step is copied out, the
// step runs, and the reference is applied to that copy. A difference is thus pinned to the step
// that caused it instead of spreading down the chain. The same routine serves synthetic images of
// many shapes and windows cut from real ones.
std::vector<uint8_t> Plane(const uint8_t* p, const reference::Grid& g) {
    return std::vector<uint8_t>(p, p + g.bw * g.bh);
}

// Runs the preprocessing filters and the ten steps on `input`, each step
// checked against the reference applied to the library's previous state.
void CheckChain(const Image& input, const std::string& label) {
    SCOPED_TRACE(label + " " + std::to_string(input.w) + "x" + std::to_string(input.h));
    auto work = testutil::NewWorkArea();
    const int w = input.w, h = input.h;
    testutil::Put(*work, input);

    const ExtractionPlanes planes = ExtractionPlanesOf(*work, w, h);
    Image expected = reference::MeanFilter(input);
    MeanFilter3x3(planes.image, planes.behindImage);
    ASSERT_EQ(testutil::Get(*work, w, h).p, expected.p) << "MeanFilter3x3";
    // The reference continues from its own result, which the assertion above has just shown to
    // equal the library's image.
    expected = reference::LocalContrast(expected);
    NormalizeLocalContrast(planes.image, planes.behindImage);
    ASSERT_EQ(testutil::Get(*work, w, h).p, expected.p) << "NormalizeLocalContrast";
    expected = reference::WeightedSmooth(expected);
    WeightedSmooth3x3(planes.image, planes.behindImage);
    ASSERT_EQ(testutil::Get(*work, w, h).p, expected.p) << "WeightedSmooth3x3";
    // Sizes the chain refuses still get their three filters checked.
    if (!RidgeStepsAcceptSize(w, h)) return;

    const reference::Grid g(input);
    std::vector<uint8_t> map;
    for (const RidgeStep& step : kRidgeSteps) {
        const Image before = testutil::Get(*work, w, h);
        // Taken before the step because steps 2 and 5 overwrite this map, and the reference for
        // step 5 needs the old one.
        const std::vector<uint8_t> mapBefore = Plane(planes.orientation.blocks, g);
        const std::vector<uint8_t> periodBefore = Plane(planes.period.blocks, g);
        // Called one by one instead of through RunRidgeSteps, so that the planes can be compared
        // between steps.
        step.run(planes);
        const Image after = testutil::Get(*work, w, h);
        const std::string what = std::to_string(step.number) + " " + step.name;
        switch (step.number) {
            case 1: ASSERT_EQ(after.p, reference::MeanFilter(before).p) << what; break;
            case 2:
                ASSERT_EQ(Plane(planes.orientation.blocks, g), reference::OrientationField(before)) << what;
                // Steps 2, 5 and 9 produce block maps; the image they measure must come out
                // unchanged for the next step.
                ASSERT_EQ(after.p, before.p) << what;
                break;
            case 3:
            // Steps 3 and 6 are the same smoothing with different maps: step 3 reads the one from
            // step 2, step 6 the one refined in step 5.
            case 6: ASSERT_EQ(after.p, reference::SmoothAlongRidges(before, mapBefore).p) << what; break;
            case 4: ASSERT_EQ(after.p, reference::BinarizeByRing(before).p) << what; break;
            case 5:
                ASSERT_EQ(Plane(planes.orientation.blocks, g), reference::RefineOrientation(before, mapBefore)) << what;
                ASSERT_EQ(after.p, before.p) << what;
                break;
            case 7: ASSERT_EQ(after.p, reference::BinarizeByLocalMean(before).p) << what; break;
            case 8: ASSERT_EQ(after.p, reference::MajorityFilter(before).p) << what; break;
            case 9:
                ASSERT_EQ(Plane(planes.period.blocks, g), reference::RidgePeriod(before, mapBefore)) << what;
                ASSERT_EQ(after.p, before.p) << what;
                break;
            case 10: {
                Image thinned = before;
                // The reference thins its argument in place, hence the copy.
                reference::Thin(thinned);
                ASSERT_EQ(after.p, thinned.p) << what;
                ASSERT_EQ(Plane(planes.period.blocks, g), periodBefore) << what;  // left for the minutiae steps
                break;
            }
            // A step number without a case fails here, so a step added to the table needs a
            // reference of its own.
            default: FAIL() << what;
        }
        // Step 1 runs before any plane exists and keeps its rows behind the image.
        if (step.number > 2 && step.number != 5) {
            // Every step after the second, apart from the refinement, must leave the orientations
            // intact, because later steps still read them.
            ASSERT_EQ(Plane(planes.orientation.blocks, g), mapBefore) << what;
        }
    }
}

TEST(RidgeStepsAgreement, SyntheticImagesOfManySizes) {
    struct Case {
        int w, h;
    } sizes[] = {{212, 279}, {13, 5}, {5, 5}, {7, 7}, {21, 21}, {37, 29}, {29, 37}, {45, 45}, {57, 41},
                 {64, 64}, {101, 77}, {161, 161}, {165, 170}, {256, 360}, {300, 300},
                 // widths around those at which the vector forms begin
                 {15, 19}, {16, 21}, {17, 17}, {18, 25}, {19, 33}, {24, 24}, {31, 40}};
    // One running counter gives each generated image its own seed, while a rerun produces the same
    // images.
    uint32_t seed = 1;
    for (const Case& c : sizes) {
        CheckChain(testutil::Noise(c.w, c.h, seed++), "noise");
        CheckChain(testutil::Whorl(c.w, c.h, 8.5, seed++), "whorl");
        CheckChain(testutil::Stripes(c.w, c.h, 0.6, 0.8, 9.0, seed++, 30), "stripes");
        // An assertion inside CheckChain ends that call but not this test, so the loop has to stop
        // itself; otherwise one fault would be reported again for each remaining size.
        if (HasFailure()) return;
    }
    // A flat image has no gradients, so the steps must agree on what they do where there is no
    // direction or period to measure.
    CheckChain(testutil::Uniform(212, 279, 140), "uniform");
    CheckChain(testutil::Noise(212, 279, 99, 100, 104), "faint noise");
}

TEST(RidgeStepsAgreement, RealImageWindows) {
    const std::vector<Image> windows = testutil::DatasetWindows(6);
    if (windows.empty()) GTEST_SKIP() << "image sets not found at " << testutil::DatasetsDir();
    // The loop ends at the first window with a failure, for the same reason.
    for (size_t i = 0; i < windows.size() && !HasFailure(); ++i) CheckChain(windows[i], "window " + std::to_string(i));
    // Whole images at their own size where the steps accept it.
    for (const Image& im : testutil::DatasetWindows(2, 256, 364)) CheckChain(im, "whole 256x364");
    for (const Image& im : testutil::DatasetWindows(2, 300, 300)) CheckChain(im, "whole 300x300");
}

}  // namespace
}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The evaluation's protocol, error-rate arithmetic and image fitting.
#if defined(QUORVANE_HAVE_EVAL)

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "eval/dataset.h"
#include "eval/error_rates.h"
#include "eval/fit_image.h"
#include "eval/protocol.h"

namespace {

// Checks the evaluation helpers on inputs small enough to work out the answers by hand: numbers
// read from image names, the genuine and impostor comparisons planned from them, error rates over
// score thresholds, and the cropping or scaling of images. The protocol tests get back indices,
// not images, and use them to look into the list they passed in. The rate tests build their score
// sets directly, genuine scores first, so they do not depend on the protocols. The fitting tests
// paint flat and striped images, where the stripes act as the foreground.
TEST(EvalDataset, ImageNames) {
    struct Case {
        const char* name;
        bool ok;
        int64_t finger, impression;
    };
    const Case cases[] = {
        {"101_1.png", true, 101, 1}, {"7_12.pgm", true, 7, 12}, {"3_2.TIF", true, 3, 2},
        {"3_2.tiff", true, 3, 2},    {"7_master.pgm", false, 0, 0}, {"a_1.png", false, 0, 0},
        {"1_1.jpg", false, 0, 0},    {"11.png", false, 0, 0},       {"_1.png", false, 0, 0},
        {"1_.png", false, 0, 0},     {"1_1_2.png", false, 0, 0},    {"1_1", false, 0, 0},
    };
    for (const Case& c : cases) {
        int64_t f = 0, i = 0;
        EXPECT_EQ(eval::ParseImageName(c.name, f, i), c.ok) << c.name;
        // The numbers are compared just for accepted names; what a refused name leaves in f and i
        // is not laid down here.
        if (c.ok) {
            EXPECT_EQ(f, c.finger) << c.name;
            EXPECT_EQ(i, c.impression) << c.name;
        }
    }
}

// Fingers 1 and 2 with impressions 1-5, finger 3 without impression 2.
std::vector<eval::DatasetImage> SmallSet() {
    // The order is by finger, then impression: finger 1 takes indices 0 to 4, finger 2 takes 5 to
    // 9, and finger 3 takes 10 to 13.
    std::vector<eval::DatasetImage> images;
    for (int64_t f = 1; f <= 3; ++f)
        for (int64_t i = 1; i <= 5; ++i)
            if (!(f == 3 && i == 2)) images.push_back({"", std::to_string(f) + "_" + std::to_string(i), f, i});
    return images;
}

TEST(EvalProtocol, ImpressionPairs) {
    const std::vector<eval::DatasetImage> images = SmallSet();  // 5 + 5 + 4 = 14 images
    const eval::ImpressionPairs pairs = eval::MakeImpressionPairs(images);
    // Five impressions give 5 * 4 / 2 = 10 pairs, and the four of finger 3 give 6.
    EXPECT_EQ(pairs.genuine.size(), 10u + 10u + 6u);
    // All 14 images make 91 unordered pairs; without the 26 genuine ones, 65 remain.
    EXPECT_EQ(pairs.impostor.size(), 14u * 13u / 2u - 26u);
    for (const eval::Comparison& c : pairs.genuine) {
        // A strictly smaller reference index rules out an image compared with itself and a pair
        // repeated the other way round.
        EXPECT_LT(c.reference, c.probe);
        EXPECT_EQ(images[static_cast<size_t>(c.reference)].finger, images[static_cast<size_t>(c.probe)].finger);
    }
    for (const eval::Comparison& c : pairs.impostor) {
        EXPECT_LT(images[static_cast<size_t>(c.reference)].finger, images[static_cast<size_t>(c.probe)].finger);
    }
    // A set of the FVC layout.
    std::vector<eval::DatasetImage> fvc;
    for (int64_t f = 101; f <= 110; ++f)
        for (int64_t i = 1; i <= 8; ++i) fvc.push_back({"", "", f, i});
    const eval::ImpressionPairs fvcPairs = eval::MakeImpressionPairs(fvc);
    // Ten fingers with 8 * 7 / 2 = 28 pairs each. The impostors are the rest of the 80 * 79 / 2 =
    // 3160 pairs, so they use every impression and not just the first of each finger.
    EXPECT_EQ(fvcPairs.genuine.size(), 280u);
    EXPECT_EQ(fvcPairs.impostor.size(), 2880u);
}

TEST(EvalProtocol, Enrollment) {
    const std::vector<eval::DatasetImage> images = SmallSet();
    const eval::EnrollmentProtocol p = eval::MakeEnrollmentProtocol(images);
    ASSERT_EQ(p.fingers.size(), 2u);  // finger 3 lacks impression 2
    EXPECT_EQ(p.fingers[0].finger, 1);
    EXPECT_EQ(p.fingers[1].finger, 2);
    for (const eval::EnrolledFinger& f : p.fingers)
        for (int k = 0; k < 3; ++k) {
            // The images array holds indices into the data set, with slot k standing for
            // impression k + 1.
            EXPECT_EQ(images[static_cast<size_t>(f.images[k])].finger, f.finger);
            EXPECT_EQ(images[static_cast<size_t>(f.images[k])].impression, k + 1);
        }
    // Finger 3 is not enrolled, yet its impressions 4 and 5 still serve as probes, which makes 3 *
    // 2.
    EXPECT_EQ(p.probes.size(), 6u);  // impressions 4 and 5 of each finger
    EXPECT_EQ(p.genuine.size(), 2u * 2u);
    // Each of the two enrolled fingers meets the four probes of the other fingers, finger 3
    // included.
    EXPECT_EQ(p.impostor.size(), 2u * 4u);
    // In this protocol the reference is an index into p.fingers, whereas the probe is still an
    // index into images.
    for (const eval::Comparison& c : p.impostor)
        EXPECT_NE(p.fingers[static_cast<size_t>(c.reference)].finger, images[static_cast<size_t>(c.probe)].finger);
}

TEST(EvalRates, RatesAtThresholds) {
    const eval::ScoreSet s({170, 100, 200, 150}, {0, 160, 130, 50});
    struct Case {
        int32_t t;
        int64_t falseMatches, falseNonMatches;
    };
    // A score equal to the threshold counts as a match. At 130 the impostors 160 and 130 match and
    // the genuine 100 is missed; at 131 the impostor 130 drops out. Likewise the genuine 150 still
    // matches at 150 but is missed at 151.
    const Case cases[] = {{0, 4, 0}, {130, 2, 1}, {131, 1, 1}, {150, 1, 1}, {151, 1, 2}, {170, 0, 2}, {201, 0, 4}};
    for (const Case& c : cases) {
        const eval::Rates r = s.At(c.t);
        EXPECT_EQ(r.falseMatches, c.falseMatches) << c.t;
        EXPECT_EQ(r.falseNonMatches, c.falseNonMatches) << c.t;
        EXPECT_DOUBLE_EQ(r.fmr, static_cast<double>(c.falseMatches) / 4.0) << c.t;
        EXPECT_DOUBLE_EQ(r.fnmr, static_cast<double>(c.falseNonMatches) / 4.0) << c.t;
    }
}

TEST(EvalRates, EqualErrorRate) {
    // FNMR = FMR = 1/4 from 131 to 150: t1 150, t2 131, equal sums: t1's rates.
    const eval::EqualError a = eval::EqualErrorRate(eval::ScoreSet({170, 100, 200, 150}, {0, 160, 130, 50}));
    ASSERT_TRUE(a.defined);
    // In both examples t1 is the largest threshold where FNMR is not above FMR, and t2 the
    // smallest where it is not below. That is why t1 lies above t2 when the rates are equal over a
    // range.
    EXPECT_EQ(a.t1, 150);
    EXPECT_EQ(a.t2, 131);
    EXPECT_DOUBLE_EQ(a.eer, 0.25);

    // No threshold with equal rates: t1 50 (FNMR 1/3, FMR 1/2), t2 51 (FNMR
    // 1/3, FMR 0) has the smaller sum, so the EER lies in [0, 1/3].
    const eval::EqualError b = eval::EqualErrorRate(eval::ScoreSet({40, 60, 70}, {10, 50}));
    ASSERT_TRUE(b.defined);
    EXPECT_EQ(b.t1, 50);
    EXPECT_EQ(b.t2, 51);
    EXPECT_DOUBLE_EQ(b.low, 0.0);
    EXPECT_DOUBLE_EQ(b.high, 1.0 / 3.0);
    // The EER is the middle of the interval: (0 + 1/3) / 2.
    EXPECT_DOUBLE_EQ(b.eer, 1.0 / 6.0);

    // Separated classes: 0.
    EXPECT_DOUBLE_EQ(eval::EqualErrorRate(eval::ScoreSet({300, 400}, {10, 20})).eer, 0.0);
    // All impostors above all genuines: 1.
    EXPECT_DOUBLE_EQ(eval::EqualErrorRate(eval::ScoreSet({10, 20}, {300, 400})).eer, 1.0);
    // Without impostor scores there is no FMR to compare, so the result is marked undefined.
    EXPECT_FALSE(eval::EqualErrorRate(eval::ScoreSet({10}, {})).defined);
}

TEST(EvalRates, DistributionAndDet) {
    std::vector<int32_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const eval::Distribution d = eval::Describe(ten);
    EXPECT_EQ(d.count, 10);
    EXPECT_DOUBLE_EQ(d.mean, 5.5);
    EXPECT_EQ(d.min, 1);
    // Percentiles are members of the sample, taken at the rank rounded up: 5% of 10 is 0.5, giving
    // rank 1, and 25% is 2.5, giving rank 3. The median is therefore 5 and not 5.5.
    EXPECT_EQ(d.p5, 1);
    EXPECT_EQ(d.p25, 3);
    EXPECT_EQ(d.median, 5);
    EXPECT_EQ(d.p75, 8);
    EXPECT_EQ(d.p95, 10);
    EXPECT_EQ(d.max, 10);
    // The bound is inclusive: 8, 9 and 10 are three of ten.
    EXPECT_DOUBLE_EQ(eval::FractionAtLeast(ten, 8), 0.3);
    EXPECT_EQ(eval::Describe({}).count, 0);

    const std::vector<eval::Rates> det = eval::DetCurve(eval::ScoreSet({20, 30}, {10, 20}));
    // The curve has one point per distinct score, so the shared 20 appears once, plus one point
    // just above the highest score, where nothing matches any more.
    ASSERT_EQ(det.size(), 4u);  // thresholds 10, 20, 30, 31
    EXPECT_EQ(det[1].threshold, 20);
    EXPECT_DOUBLE_EQ(det[1].fmr, 0.5);
    EXPECT_DOUBLE_EQ(det[1].fnmr, 0.0);
    EXPECT_DOUBLE_EQ(det[3].fmr, 0.0);
    EXPECT_DOUBLE_EQ(det[3].fnmr, 1.0);
}

imageio::GreyImage Flat(int32_t w, int32_t h, uint8_t value) {
    imageio::GreyImage g;
    g.width = w;
    g.height = h;
    g.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), value);
    return g;
}

// Ridges (stripes 4 pixels wide) over x0..x1-1, y0..y1-1 of a flat image.
void Stripes(imageio::GreyImage& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The stripes run horizontally, since y alone picks the shade: rows 256 to 259 get 220, rows
    // 260 to 263 get 30. The rectangle must lie inside the image, because the index is used as it
    // is.
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] =
                (y / 4) % 2 ? 30 : 220;
}

TEST(EvalFit, CropAroundForeground) {
    // A print on the 16-pixel blocks 16..21 both ways: block centres 264..344,
    // mean 304; the window is centred there.
    imageio::GreyImage g = Flat(600, 600, 200);
    Stripes(g, 256, 256, 352, 352);
    int32_t cx = 0, cy = 0;
    eval::ForegroundCentre(g, cx, cy);
    EXPECT_EQ(cx, 304);
    EXPECT_EQ(cy, 304);
    eval::Window w;
    const imageio::GreyImage crop = eval::FitImage(g, eval::FitMode::kCrop, &w);
    // The window is 212 x 279, and its half sizes are rounded down to 106 and 139.
    EXPECT_EQ(w.x, 304 - 106);
    EXPECT_EQ(w.y, 304 - 139);
    ASSERT_EQ(crop.width, 212);
    ASSERT_EQ(crop.height, 279);
    // Cropping must copy pixels unchanged, so a sparse grid of samples is compared with the source
    // at the window's offset.
    for (int32_t y = 0; y < crop.height; y += 7)
        for (int32_t x = 0; x < crop.width; x += 5)
            ASSERT_EQ(crop.pixels[static_cast<size_t>(y * 212 + x)],
                      g.pixels[static_cast<size_t>((w.y + y) * 600 + w.x + x)]);

    // Near a corner the window stays inside the image.
    imageio::GreyImage corner = Flat(400, 400, 200);
    Stripes(corner, 0, 0, 64, 64);
    // The print covers blocks 0 to 3, so its centre is 32; 32 - 106 is negative and the window is
    // moved to 0.
    w = eval::FitWindow(corner, eval::FitMode::kCrop);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    Stripes(corner, 336, 336, 400, 400);  // two prints: the centre lies between them
    // The second print is centred at 368 and has as many blocks as the first, so the mean is (32 +
    // 368) / 2 = 200.
    w = eval::FitWindow(corner, eval::FitMode::kCrop);
    EXPECT_EQ(w.x, 200 - 106);
    EXPECT_EQ(w.y, 200 - 139);

    // No foreground: the image centre.
    w = eval::FitWindow(Flat(500, 401, 90), eval::FitMode::kCrop);
    EXPECT_EQ(w.x, 250 - 106);
    // Half of the odd height 401 is rounded down to 200.
    EXPECT_EQ(w.y, 200 - 139);

    // A side already short enough is kept whole; small images are used as they are.
    w = eval::FitWindow(Flat(300, 200, 90), eval::FitMode::kCrop);
    // Each side is decided by itself: the width 300 is cut to 212, while the height 200 is below
    // 279 and stays.
    EXPECT_EQ(w.width, 212);
    EXPECT_EQ(w.height, 200);
    EXPECT_EQ(w.y, 0);
    const imageio::GreyImage working = Flat(212, 279, 77);
    EXPECT_EQ(eval::FitImage(working, eval::FitMode::kCrop).pixels, working.pixels);
    const imageio::GreyImage sensor = Flat(152, 200, 77);
    // An image smaller than the window is neither padded nor enlarged.
    EXPECT_EQ(eval::FitImage(sensor, eval::FitMode::kCrop).width, 152);
}

TEST(EvalFit, ScaleToSensor) {
    // 300 x 300: the 228 x 300 window of the sensor's proportions.
    imageio::GreyImage g = Flat(300, 300, 100);
    eval::Window w;
    const imageio::GreyImage scaled = eval::FitImage(g, eval::FitMode::kScale, &w);
    // The sensor's 152 x 200 has the ratio 0.76, and 0.76 * 300 = 228. With no foreground the
    // window is centred, so x is (300 - 228) / 2 = 36.
    EXPECT_EQ(w.width, 228);
    EXPECT_EQ(w.height, 300);
    EXPECT_EQ(w.x, 36);
    ASSERT_EQ(scaled.width, 152);
    ASSERT_EQ(scaled.height, 200);
    // One output pixel spans 1.5 source pixels each way, so parts of pixels are weighted; a flat
    // image stays at 100 only if the weights add up to one.
    for (const uint8_t p : scaled.pixels) ASSERT_EQ(p, 100);

    // Halving: each output pixel is the rounded mean of a 2 x 2 block.
    imageio::GreyImage s = Flat(304, 400, 0);
    // Neighbouring pixels differ, so a block read from the wrong place would show; the remainder
    // stays at or below 250 and fits a byte.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>((i * 37) % 251);
    const imageio::GreyImage half = eval::AreaResample(s, {0, 0, 304, 400}, 152, 200);
    for (int32_t y = 0; y < 200; y += 3)
        for (int32_t x = 0; x < 152; x += 5) {
            auto at = [&](int32_t xx, int32_t yy) { return s.pixels[static_cast<size_t>(yy * 304 + xx)]; };
            const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
            // Adding 2 before the division rounds halves up: a sum of 6 gives 2, a sum of 5 gives
            // 1.
            ASSERT_EQ(half.pixels[static_cast<size_t>(y * 152 + x)], (sum + 2) / 4) << x << "," << y;
        }

    // A sensor image is left alone.
    const imageio::GreyImage sensor = Flat(152, 200, 5);
    EXPECT_EQ(eval::FitImage(sensor, eval::FitMode::kScale).pixels, sensor.pixels);
}

}  // namespace

#endif  // QUORVANE_HAVE_EVAL

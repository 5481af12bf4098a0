// SPDX-License-Identifier: Apache-2.0
#include "extraction/extract_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "extraction/image_path.h"
#include "image/preprocess.h"
#include "image/ridge_steps.h"
#include "minutiae/minutiae_steps.h"
#include "support/skeleton_fixture.h"

namespace quorvane {
namespace {

using testing::Skeleton;

// Exercises the extraction path from pixels to record, on blank, drawn and random input. One
// WorkArea holds the image, the block maps and the minutiae lists, and extraction works in it in
// place, so the tests read intermediate results back from the area after a call. Record starts
// with a known fill, which lets a test show that a failed call wrote nothing to the output. Other
// tests sweep the accepted sizes, watch the steps through an observer, and feed the minutiae steps
// random planes.
struct Record {
    uint8_t bytes[kRecordSize];
    Record() { std::memset(bytes, 0xAB, sizeof bytes); }
    bool Untouched() const {
        for (uint8_t b : bytes)
            if (b != 0xAB) return false;
        return true;
    }
};

TEST(ExtractFeatures, BlankImageFailsWithoutWritingTheRecord) {
    auto work = std::make_unique<WorkArea>();
    std::memset(work->bytes, 180, 212 * 279);
    Record record;
    EXPECT_EQ(ExtractFeatures(*work, 212, 279, record.bytes), FeatureResult::kTooFewMinutiae);
    EXPECT_TRUE(record.Untouched());
    // The planes are views into the work area, so they still show what the steps left there
    // although the call failed. Bit 0x80 of an orientation byte marks a background block.
    const ExtractionPlanes planes = ExtractionPlanesOf(*work, 212, 279);
    const BlockGrid& g = planes.grid;
    for (int i = 0; i < g.bw * g.bh; ++i)
        ASSERT_TRUE(planes.orientation.blocks[i] & 0x80) << "block " << i << " is background";
    EXPECT_EQ(MinutiaeListsOf(planes).minutiae.count, 0);
}

// Three lines far apart: six endings that survive every test; the third line
// can start in the outer ring of blocks, where its end is never examined.
void DrawLines(Skeleton& s, int thirdStart) {
    // Each line gives two endings, one at either end, so three lines give exactly the six that a
    // record needs.
    s.Line(30, 40, 80, 40);
    s.Line(30, 100, 80, 100);
    s.Line(thirdStart, 160, 80, 160);
}

TEST(ExtractFromSkeleton, SixMinutiaeMakeARecordFiveDoNot) {
    {
        Skeleton s(212, 279);
        DrawLines(s, 30);
        Record record;
        ASSERT_EQ(ExtractFromSkeleton(s.Planes(), record.bytes), FeatureResult::kOk);
        MinutiaList list;
        // Decoding the bytes again checks what was written to the record, not just the list in
        // memory.
        ASSERT_EQ(DecodeRecord(record.bytes, list, nullptr), FeatureResult::kOk);
        EXPECT_EQ(list.count, 6);
        // Entry 0 is the left end of the top line, which starts at (30, 40).
        EXPECT_EQ(list.minutiae[0].x, 30);
        EXPECT_EQ(list.minutiae[0].y, 40);
        EXPECT_EQ(list.minutiae[0].direction, 0);
        EXPECT_EQ(list.minutiae[0].attributes, 32 * 64);
        EXPECT_EQ(record.bytes[3 + 1 + 3] & 15, 8) << "no qualities: every nibble is 8";
    }
    {
        Skeleton s(212, 279);
        // A start at x = 3 lies in the outer ring, since kept minutiae need x of at least 8. That
        // ending is lost and the other five remain.
        DrawLines(s, 3);
        Record record;
        EXPECT_EQ(ExtractFromSkeleton(s.Planes(), record.bytes), FeatureResult::kTooFewMinutiae);
        EXPECT_TRUE(record.Untouched());
        // The list still holds the five after the refusal, so the count alone, one short of six,
        // is what failed.
        EXPECT_EQ(s.Final().count, 5);
    }
}

TEST(ExtractFeatures, RefusesSizesItCannotHold) {
    // The table probes both limits. A side of 5 is taken and a side of 4 refused, in either
    // direction. 65536 x 65536 is there because its product is 2^32, which wraps to 0 in 32 bits
    // and would look tiny to a check that only multiplies.
    struct Case {
        int32_t w, h;
        bool accepted;
    } cases[] = {
        {212, 279, true}, {5, 5, true},     {300, 300, true},   {388, 374, true}, {4, 279, false},
        {212, 4, false},  {0, 0, false},    {-212, 279, false}, {640, 480, false}, {448, 478, false},
        {204800, 1, false}, {1, 204800, false}, {65536, 65536, false},
    };
    auto work = std::make_unique<WorkArea>();
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractionAcceptsSize(c.w, c.h), c.accepted) << c.w << " x " << c.h;
        if (c.accepted) continue;
        Record record;
        // A refused size must be reported before the record is touched, so each case gets a
        // freshly filled one.
        EXPECT_EQ(ExtractFeatures(*work, c.w, c.h, record.bytes), FeatureResult::kSizeNotAccepted);
        EXPECT_TRUE(record.Untouched());
    }
}

TEST(ExtractFeatures, AcceptedSizesAreThoseWhoseDataFitTheWorkArea) {
    // Every accepted size keeps the minutiae lists inside the area, and a
    // size is refused only when the ridge steps or the lists do not fit.
    for (int32_t w = 5; w <= 700; w += 7)
        for (int32_t h = 5; h <= 700; h += 11) {
            const bool accepted = ExtractionAcceptsSize(w, h);
            // Compared for refused sizes too, so the predicate can be neither stricter nor looser
            // than its two parts.
            EXPECT_EQ(accepted, RidgeStepsAcceptSize(w, h) && MinutiaeStepsFit(w, h));
            if (!accepted) continue;
            const BlockGrid g = MakeBlockGrid(w, h);
            const MinutiaeLayout l = MinutiaeLayout::For(g);
            const size_t scratch = ExtractionLayout::For(g).scratch;
            ASSERT_LE(l.end, kWorkAreaSize);
            // Together with the next check this fixes the offset exactly: the first multiple of 4
            // at or after scratch. With scratch at 1001, only 1004 passes both.
            ASSERT_EQ(l.candidates % 4, 0u) << "aligned lists at " << w << " x " << h;
            ASSERT_TRUE(l.candidates >= scratch && l.candidates < scratch + 4);
            ASSERT_EQ(l.minutiae, l.candidates + 1204);
        }
}

class RecordingObserver : public StepObserver {
public:
    std::vector<std::string> names;
    std::vector<int32_t> steps;
    // Starts false and is set only at step 10, so a run that never reports that step fails the
    // test as well.
    bool skeletonIsBinary = false;
    void AfterStep(int32_t step, const char* name, const ExtractionPlanes& planes) override {
        steps.push_back(step);
        names.push_back(name);
        // Step 10 is ThinRidges. The pixels are checked inside the callback because the planes
        // show the live work area, not a snapshot.
        if (step == 10) {
            skeletonIsBinary = true;
            for (int32_t i = 0; i < planes.image.w * planes.image.h; ++i)
                if (planes.image.pixels[i] != 0 && planes.image.pixels[i] != 255) skeletonIsBinary = false;
        }
    }
};

// A synthetic finger: concentric rings of period 8 around a point off centre.
void DrawRings(uint8_t* pixels, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The centre is where both are 0: for 212 x 279 that is x = 93, y = 132.
            const int32_t dx = x - w / 2 + 13, dy = y - h / 2 + 7;
            // The last term is 1 when the remainder by 5 is 4 and otherwise 0, so it shifts some
            // pixels one step outwards and roughens the ring edges.
            const int32_t r = IntegerSqrt(dx * dx + dy * dy) + (x * 7 + y * 3) % 5 / 4;
            // Radii 0 to 3 are light, 4 to 7 dark, 8 to 11 light again, which gives the period of
            // 8.
            pixels[y * w + x] = static_cast<uint8_t>((r / 4) % 2 ? 40 : 215);
        }
}

TEST(ExtractFeatures, ObserverSeesEveryStepAndChangesNothing) {
    auto a = std::make_unique<WorkArea>(), b = std::make_unique<WorkArea>();
    DrawRings(a->bytes, 212, 279);
    PreprocessImage(*a, 212, 279);
    // Extraction overwrites the image in its area, so the second run needs its own copy, taken
    // before the first run starts. Only the pixels are copied.
    std::memcpy(b->bytes, a->bytes, 212 * 279);
    // Both start with the same fill, so the comparison below holds for equal outcomes whether or
    // not a record is made.
    Record plain, observed;
    RecordingObserver observer;
    const FeatureResult r1 = ExtractFeatures(*a, 212, 279, plain.bytes);
    const FeatureResult r2 = ExtractFeatures(*b, 212, 279, observed.bytes, &observer);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(std::memcmp(plain.bytes, observed.bytes, kRecordSize), 0);
    ASSERT_EQ(observer.steps.size(), 13u);
    // Steps count from 1 but the vectors from 0, so names[9] belongs to step 10.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(observer.steps[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(observer.names[0], "MeanFilter3x3");
    EXPECT_EQ(observer.names[5], "SmoothAlongRidges");
    EXPECT_EQ(observer.names[9], "ThinRidges");
    EXPECT_EQ(observer.names[12], "ValidateMinutiae");
    EXPECT_TRUE(observer.skeletonIsBinary);
}

TEST(PrepareAndExtract, ResamplesSensorImagesAndRefusesOthersItCannotHold) {
    auto work = std::make_unique<WorkArea>();
    int32_t w = 0, h = 0;
    std::vector<uint8_t> sensor(152 * 200, 200);
    ASSERT_EQ(LoadWorkingImage(*work, sensor.data(), 152, 200, w, h), FeatureResult::kOk);
    EXPECT_EQ(w, 212);
    EXPECT_EQ(h, 279);
    // The last pixel of the resampled image: a uniform input must keep its value right to the
    // corner.
    EXPECT_EQ(work->bytes[212 * 279 - 1], 200);

    // Shared by all the calls below, so the final check covers every refusal at once.
    Record record;
    EXPECT_EQ(PrepareAndExtract(*work, sensor.data(), 152, 200, record.bytes), FeatureResult::kTooFewMinutiae)
        << "a blank sensor image";
    EXPECT_TRUE(record.Untouched());

    std::vector<uint8_t> big(640 * 480, 128);
    EXPECT_FALSE(ImagePathAcceptsSize(640, 480));
    EXPECT_EQ(PrepareAndExtract(*work, big.data(), 640, 480, record.bytes), FeatureResult::kSizeNotAccepted);
    EXPECT_EQ(PrepareAndExtract(*work, nullptr, 212, 279, record.bytes), FeatureResult::kMissingBuffer);
    // The working image is written at the start of the area, so a source inside it could be
    // overwritten while it is still being read. It is refused like a null pointer.
    EXPECT_EQ(PrepareAndExtract(*work, work->bytes + 100, 152, 200, record.bytes), FeatureResult::kMissingBuffer)
        << "pixels inside the area";
    EXPECT_TRUE(record.Untouched());
}

// Planes no ridge step would leave (no white frame, stray values, any map
// bytes) at odd sizes: the minutiae steps stay inside their lists and the image.
TEST(MinutiaeSteps, SurviveHostilePlanes) {
    // A fixed seed makes the same planes on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    const int32_t sizes[][2] = {{5, 5}, {9, 9}, {13, 7}, {37, 23}, {61, 45}, {212, 279}, {213, 281}, {101, 5}};
    for (const auto& size : sizes) {
        const int32_t w = size[0], h = size[1];
        for (int round = 0; round < 20; ++round) {
            auto work = std::make_unique<WorkArea>();
            // The fill covers the whole area, including where the lists lie, so their counts start
            // as garbage and the steps must set them.
            for (size_t i = 0; i < kWorkAreaSize; ++i) {
                const uint32_t r = static_cast<uint32_t>(random());
                // About a third of the bytes are 0, a third 255 and the rest take any value.
                work->bytes[i] = static_cast<uint8_t>(r % 3 == 0 ? 0 : (r % 3 == 1 ? 255 : r >> 8));
            }
            const ExtractionPlanes p = ExtractionPlanesOf(*work, w, h);
            const MinutiaeLists lists = MinutiaeListsOf(p);
            const BlockGrid& g = p.grid;
            // Left alone, about half the blocks carry the background bit 0x80. Clearing it in odd
            // rounds sends far more blocks through detection.
            for (int32_t i = 0; i < g.bw * g.bh; ++i)
                if (round % 2) p.orientation.blocks[i] &= 0x7F;  // mostly foreground every other round
            // The order matters: detection fills the candidates, bridging works on that same list,
            // and validation turns what is left into minutiae.
            DetectMinutiae(p.image, p.orientation, lists.candidates, lists.traces);
            const CandidateList& list = lists.candidates;
            ASSERT_GE(list.count, 0);
            ASSERT_LE(list.count, kMaxCandidates);
            BridgeGaps(p.image, lists.candidates);
            const int32_t kept =
                ValidateMinutiae(p.image, p.orientation, p.period, lists.candidates, lists.traces, lists.minutiae);
            ASSERT_GE(kept, 0);
            ASSERT_LE(kept, kMaxMinutiae);
            for (int32_t i = 0; i < kept; ++i) {
                const Minutia& m = lists.minutiae.minutiae[i];
                // The outer 8 pixels never hold a minutia. At 37 x 23 this allows x from 8 to 28
                // and y from 8 to 14; a side below 17 leaves no valid position, so nothing may be
                // kept.
                EXPECT_TRUE(m.x >= 8 && m.x <= w - 9 && m.y >= 8 && m.y <= h - 9);
            }
        }
    }
}

}  // namespace
}  // namespace quorvane

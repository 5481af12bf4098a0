// SPDX-License-Identifier: Apache-2.0
// DetectMinutiae against the pixel-by-pixel scan it is defined by, on the
// skeletons of real and synthetic images, also with values sprinkled in that
// make it fall back to that scan for some block rows (bridge pixels, 1, and
// values outside those of a skeleton).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extraction/image_path.h"
#include "image/ridge_pipeline.h"
#include "minutiae/candidates.h"
#include "minutiae/minutiae_steps.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"
#include "support/image_test_util.h"

namespace quorvane {
namespace {

using testutil::Image;

// Block by block, pixel rows in order; the zero pixels of a row are taken as
// they stand when the row begins and each is judged when its turn comes.
void ScanPixelByPixel(WorkArea& work, int32_t w, int32_t h) {
    const ExtractionPlanes planes = ExtractionPlanesOf(work, w, h);
    const BlockGrid& g = planes.grid;
    const MinutiaeLists lists = MinutiaeListsOf(planes);
    CandidateList& list = lists.candidates;
    std::memset(&list, 0, sizeof list);
    const uint8_t* map = planes.orientation.blocks;
    for (int32_t i = 1; i <= g.bh - 2; ++i)
        for (int32_t j = 1; j <= g.bw - 2; ++j) {
            bool foreground = true;
            for (int32_t di = -1; di <= 1; ++di)
                for (int32_t dj = -1; dj <= 1; ++dj) foreground = foreground && !(map[(i + di) * g.bw + j + dj] & 0x80);
            if (!foreground) continue;
            for (int32_t y = 4 * i + 1; y <= 4 * i + 4; ++y) {
                bool zero[4];
                for (int32_t k = 0; k < 4; ++k) zero[k] = work.bytes[y * w + 4 * j + 1 + k] == 0;
                for (int32_t k = 0; k < 4; ++k) {
                    const int32_t x = 4 * j + 1 + k;
                    uint8_t* p = work.bytes + y * w + x;
                    if (!zero[k] || *p != 0) continue;
                    const uint8_t crossing = CrossingNumberTable[RidgeCode(p, w)];
                    uint8_t type = kRidgeEnding, direction;
                    if (crossing == 1)
                        direction = TraceRidge(planes.image, lists.traces.ridge, y, x, 4, 10);
                    else if (crossing == 3)
                        direction = ClassifyFork(planes.image, lists.traces.branches, y, x, type);
                    else
                        continue;
                    if (direction == kNoDirection) continue;
                    if (list.count == kMaxCandidates) return;
                    list.candidates[list.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), type, direction};
                }
            }
        }
}

// The skeleton and planes of an image, with every `every`-th pixel of the
// rows picked by `rowStep` set to `value` (none when every is 0).
std::unique_ptr<WorkArea> SkeletonOf(const Image& im, int every, int rowStep, uint8_t value) {
    auto work = testutil::NewWorkArea();
    testutil::Put(*work, im);
    PreprocessImage(*work, im.w, im.h);
    EXPECT_EQ(RunRidgeSteps(ExtractionPlanesOf(*work, im.w, im.h)), FeatureResult::kOk);
    if (every > 0)
        for (int y = 0; y < im.h; y += rowStep)
            for (int x = 3 * y % every; x < im.w; x += every) work->bytes[y * im.w + x] = value;
    return work;
}

void CheckAgainstScan(const Image& im, const std::string& label) {
    struct Sprinkle {
        int every, rowStep;
        uint8_t value;
    } sprinkles[] = {{0, 1, 0}, {97, 23, 1}, {61, 37, 7}, {13, 5, 254}, {29, 3, 1}};
    for (const Sprinkle& s : sprinkles) {
        SCOPED_TRACE(label + " sprinkle " + std::to_string(s.every) + "/" + std::to_string(s.rowStep) + " value " +
                     std::to_string(s.value));
        auto fast = SkeletonOf(im, s.every, s.rowStep, s.value);
        auto plain = testutil::NewWorkArea();
        std::memcpy(plain->bytes, fast->bytes, kWorkAreaSize);
        const ExtractionPlanes fastPlanes = ExtractionPlanesOf(*fast, im.w, im.h);
        const MinutiaeLists fastLists = MinutiaeListsOf(fastPlanes);
        DetectMinutiae(fastPlanes.image, fastPlanes.orientation, fastLists.candidates, fastLists.traces);
        ScanPixelByPixel(*plain, im.w, im.h);
        const CandidateList& a = fastLists.candidates;
        const CandidateList& b = MinutiaeListsOf(ExtractionPlanesOf(*plain, im.w, im.h)).candidates;
        ASSERT_EQ(a.count, b.count);
        EXPECT_EQ(std::memcmp(a.candidates, b.candidates, sizeof(MinutiaCandidate) * static_cast<size_t>(a.count)), 0);
        EXPECT_EQ(std::memcmp(fast->bytes, plain->bytes, static_cast<size_t>(im.w * im.h)), 0) << "skeletons differ";
    }
}

TEST(DetectMinutiaeScan, SameAsThePixelByPixelScan) {
    uint32_t seed = 11;
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{212, 279}, {165, 170}, {300, 300}, {101, 77}}) {
        CheckAgainstScan(testutil::Whorl(w, h, 8.5, seed++), "whorl");
        CheckAgainstScan(testutil::Stripes(w, h, 0.6, 0.8, 9.0, seed++, 30), "stripes");
    }
    const std::vector<Image> windows = testutil::DatasetWindows(8);
    for (size_t i = 0; i < windows.size(); ++i) CheckAgainstScan(windows[i], "window " + std::to_string(i));
    for (const Image& im : testutil::DatasetWindows(2, 300, 300)) CheckAgainstScan(im, "whole 300x300");
}

}  // namespace
}  // namespace quorvane

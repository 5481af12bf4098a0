// SPDX-License-Identifier: Apache-2.0
// BridgeGaps: step 12 of extraction. Two endings that face each other across
// a gap of at most 15 pixels are one broken ridge, not two minutiae: both are
// removed and the gap is drawn into the skeleton with bridge pixels.
#include "core/geometry.h"
#include "minutiae/minutiae_steps.h"
#include "minutiae/ridge_code.h"

namespace quorvane {

const uint8_t GapToleranceTable[15] = {92, 92, 93, 93, 93, 94, 95, 96, 98, 100, 102, 103, 104, 105, 105};

namespace {

constexpr int32_t kMaxGapSquared = 225;
constexpr int32_t kMinFacingDifference = 98;
constexpr int32_t kMaxGapPixels = 15;

bool InsideImage(const MinutiaCandidate& m, int32_t w, int32_t h) {
    return m.x >= 0 && m.x < w && m.y >= 0 && m.y < h;
}

// Whether ending c and the later ending d are the two sides of one gap; if so
// the gap's pixels after c are put into line.
bool FacingAcrossGap(const uint8_t* image, int32_t w, int32_t h, const MinutiaCandidate& c, const MinutiaCandidate& d,
                     int32_t line[kMaxGapPixels], int32_t& lineCount) {
    if (!InsideImage(c, w, h) || !InsideImage(d, w, h)) return false;
    const int32_t dx = d.x - c.x, dy = d.y - c.y;
    const int32_t gap = dx * dx + dy * dy;
    if (gap > kMaxGapSquared) return false;
    if (AngularDifference(c.direction, d.direction) < kMinFacingDifference) return false;
    const int32_t s = DirectionBetweenPoints(0, 0, dx, dy);
    int32_t r = IntegerSqrt(gap);
    if (r < 1) r = 1;
    if (r > 15) r = 15;
    const int32_t tolerance = GapToleranceTable[r - 1];
    // Each ending's ridge must run away from the gap.
    if (AngularDifference(s, c.direction) < tolerance) return false;
    if (AngularDifference(ReverseDirection(s), d.direction) < tolerance) return false;
    lineCount = 0;
    RasterLine(w, c.x, c.y, d.x, d.y, line, lineCount, kMaxGapPixels);
    // The gap must not cross another ridge.
    for (int32_t k = 1; k < lineCount; ++k)
        if (image[line[k]] == kSkeletonRidge) return false;
    return true;
}

}  // namespace

void BridgeGaps(ImagePlane skeleton, CandidateList& list) {
    const int32_t w = skeleton.w, h = skeleton.h;
    if (!HasBlockGrid(w, h)) return;
    uint8_t* image = skeleton.pixels;
    const int32_t count = list.count < kMaxCandidates ? list.count : kMaxCandidates;
    if (count < 2) return;
    for (int32_t i = 0; i + 1 < count; ++i) {
        MinutiaCandidate& c = list.candidates[i];
        if (c.type != kRidgeEnding) continue;
        // A removed candidate still takes part, with its direction 255.
        for (int32_t k = i + 1; k < count; ++k) {
            MinutiaCandidate& d = list.candidates[k];
            if (d.type != kRidgeEnding) continue;
            int32_t line[kMaxGapPixels];
            int32_t lineCount = 0;
            if (!FacingAcrossGap(image, w, h, c, d, line, lineCount)) continue;
            for (int32_t p = 1; p < lineCount; ++p) PutBack(image[line[p]]);  // 255 becomes the bridge value 1
            c.direction = kNoDirection;
            d.direction = kNoDirection;
            break;
        }
    }
}

}  // namespace quorvane

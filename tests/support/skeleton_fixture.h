// SPDX-License-Identifier: Apache-2.0
// A WorkArea laid out for the minutiae steps, with a hand-drawn skeleton:
// everything background, every block foreground with orientation 0 and a
// ridge period value of 16, until a test draws or changes something.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "image/extraction_layout.h"
#include "image/extraction_planes.h"
#include "minutiae/candidates.h"
#include "minutiae/minutiae_steps.h"
#include "minutiae/ridge_code.h"

namespace quorvane::testing {

struct Skeleton {
    std::unique_ptr<WorkArea> work = std::make_unique<WorkArea>();
    int32_t w, h;
    BlockGrid grid;

    explicit Skeleton(int32_t width = 64, int32_t height = 64) : w(width), h(height), grid(MakeBlockGrid(width, height)) {
        std::memset(work->bytes, 0, kWorkAreaSize);
        std::memset(work->bytes, kSkeletonBackground, static_cast<size_t>(w) * static_cast<size_t>(h));
        SetAllOrientations(0);
        std::memset(Period(), 16, static_cast<size_t>(grid.bw) * static_cast<size_t>(grid.bh));
    }

    uint8_t& At(int32_t x, int32_t y) { return work->bytes[y * w + x]; }
    ExtractionPlanes Planes() { return ExtractionPlanesOf(*work, w, h); }
    ImagePlane Image() { return Planes().image; }
    OrientationMap OrientationPlane() { return Planes().orientation; }
    RidgePeriodMap PeriodPlane() { return Planes().period; }
    TraceScratch& Traces() { return MinutiaeListsOf(Planes()).traces; }
    uint8_t* Orientation() { return OrientationPlane().blocks; }
    uint8_t* Period() { return PeriodPlane().blocks; }
    uint8_t& Block(int32_t i, int32_t j) { return Orientation()[i * grid.bw + j]; }
    void SetAllOrientations(uint8_t value) {
        std::memset(Orientation(), value, static_cast<size_t>(grid.bw) * static_cast<size_t>(grid.bh));
    }
    CandidateList& List() { return MinutiaeListsOf(Planes()).candidates; }
    MinutiaList& Final() { return MinutiaeListsOf(Planes()).minutiae; }

    // The minutiae steps on the fixture's planes and lists.
    void Detect() { DetectMinutiae(Image(), OrientationPlane(), List(), Traces()); }
    void Bridge() { BridgeGaps(Image(), List()); }
    int32_t Validate() { return ValidateMinutiae(Image(), OrientationPlane(), PeriodPlane(), List(), Traces(), Final()); }

    // Ridge pixels on the straight horizontal, vertical or diagonal run from
    // (x1, y1) to (x2, y2), both included.
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        const int32_t sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0), sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
        for (int32_t x = x1, y = y1;; x += sx, y += sy) {
            At(x, y) = kSkeletonRidge;
            if (x == x2 && y == y2) break;
        }
    }

    void AddCandidate(int32_t x, int32_t y, uint8_t type, uint8_t direction) {
        CandidateList& l = List();
        l.candidates[l.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), type, direction};
    }

    bool IsRidge(int32_t x, int32_t y) { return At(x, y) == kSkeletonRidge || At(x, y) == kBridgePixel; }
};

}  // namespace quorvane::testing

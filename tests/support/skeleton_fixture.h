// A WorkArea laid out for the minutiae steps, with a hand-drawn skeleton:
// everything background, every block foreground with orientation 0 and a
// ridge period value of 16, until a test draws or changes something.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "image/extraction_layout.h"
#include "minutiae/candidates.h"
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
    uint8_t* Orientation() { return work->bytes + ExtractionLayout::For(grid).orientation; }
    uint8_t* Period() { return work->bytes + ExtractionLayout::For(grid).period; }
    uint8_t& Block(int32_t i, int32_t j) { return Orientation()[i * grid.bw + j]; }
    void SetAllOrientations(uint8_t value) {
        std::memset(Orientation(), value, static_cast<size_t>(grid.bw) * static_cast<size_t>(grid.bh));
    }
    CandidateList& List() { return Candidates(*work, grid); }
    MinutiaList& Final() { return FinalMinutiae(*work, grid); }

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

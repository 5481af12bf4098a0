// DetectMinutiae: step 11 of extraction. Finds the line ends and forks of the
// skeleton inside the foreground and gives each a direction by tracing.
#include <bit>
#include <cstddef>
#include <cstring>

#include "minutiae/minutiae_steps.h"
#include "minutiae/ridge_code.h"
#include "minutiae/trace.h"

namespace quorvane {

namespace {

// A block is examined only when it and its eight neighbours are foreground.
bool NeighbourhoodIsForeground(const uint8_t* orientation, int32_t bw, int32_t i, int32_t j) {
    for (int32_t di = -1; di <= 1; ++di)
        for (int32_t dj = -1; dj <= 1; ++dj)
            if (orientation[(i + di) * bw + (j + dj)] & 0x80) return false;
    return true;
}

// Bit 8k + 7 set for each byte k of v that is zero.
inline uint32_t ZeroBytes(uint32_t v) { return ~(((v & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | v | 0x7F7F7F7Fu); }

// Scans the 16 pixels of block (i, j) in row order. Returns false when a
// candidate was found with the list already full: the scan stops there.
bool ScanBlock(WorkArea& work, int32_t w, int32_t h, int32_t i, int32_t j, CandidateList& list) {
    const uint8_t* image = work.bytes;
    for (int32_t y = 4 * i + 1; y <= 4 * i + 4; ++y) {
        const uint8_t* row = image + static_cast<ptrdiff_t>(y) * w + 4 * j + 1;
        // Most pixels are background: four at a time find the ridge pixels.
        uint32_t zeros = ZeroBytes(uint32_t{row[0]} | uint32_t{row[1]} << 8 | uint32_t{row[2]} << 16 |
                                   uint32_t{row[3]} << 24);
        while (zeros != 0) {
            const int32_t k = std::countr_zero(zeros) / 8;
            zeros &= zeros - 1;
            const uint8_t* p = row + k;
            if (*p != kSkeletonRidge) continue;  // erased by a fork traced before it
            const uint8_t crossing = CrossingNumberTable[RidgeCode(p, w)];
            uint8_t type = kRidgeEnding, direction;
            const int32_t x = 4 * j + 1 + k;
            if (crossing == 1)
                direction = TraceRidge(work, w, h, y, x, 4, 10);
            else if (crossing == 3)
                direction = ClassifyFork(work, w, h, y, x, type);
            else
                continue;
            if (direction == kNoDirection) continue;
            if (list.count == kMaxCandidates) return false;
            list.candidates[list.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), type, direction};
        }
    }
    return true;
}

}  // namespace

void DetectMinutiae(WorkArea& work, int32_t w, int32_t h) {
    if (!MinutiaeStepsFit(w, h)) return;
    const BlockGrid g = MakeBlockGrid(w, h);
    CandidateList& list = Candidates(work, g);
    std::memset(&list, 0, sizeof list);
    const uint8_t* orientation = work.bytes + ExtractionLayout::For(g).orientation;

    for (int32_t i = 1; i <= g.bh - 2; ++i)
        for (int32_t j = 1; j <= g.bw - 2; ++j)
            if (NeighbourhoodIsForeground(orientation, g.bw, i, j) && !ScanBlock(work, w, h, i, j, list)) return;
}

}  // namespace quorvane

// ThinRidges: peels the black ridges of the binary image down to a skeleton
// one pixel wide. Up to six passes of two parallel sub-iterations; each
// sub-iteration deletes the black pixels whose neighbourhood code its table
// marks, all decided on the image as it stood when the sub-iteration began.
// A row in which a sub-iteration deleted nothing is not examined by that
// sub-iteration again.
#include <cstring>

#include "image/ridge_steps.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr int32_t kMaxPasses = 6;

struct ThinningScratch {
    size_t rows[2], flags[2], end;
    ThinningScratch(int32_t w, int32_t h) {
        ScratchCarver c(ExtractionLayout::For(MakeBlockGrid(w, h)).scratch);
        rows[0] = c.Take(static_cast<size_t>(w));
        rows[1] = c.Take(static_cast<size_t>(w));
        flags[0] = c.Take(static_cast<size_t>(h));
        flags[1] = c.Take(static_cast<size_t>(h));
        end = c.next;
    }
};

// Neighbourhood code of pixel x from the rows above (u), at (c) and below (d):
// each neighbour's byte AND its bit (on a binary image: the bit is set when
// that neighbour is white).
inline uint32_t NeighbourhoodCode(const uint8_t* u, const uint8_t* c, const uint8_t* d, int32_t x) {
    return (u[x - 1] & 1u) | (d[x - 1] & 2u) | (u[x] & 4u) | (d[x] & 8u) | (u[x + 1] & 16u) | (d[x + 1] & 32u) |
           (c[x - 1] & 64u) | (c[x + 1] & 128u);
}

// One sub-iteration; returns true when it deleted a pixel.
bool SubIteration(uint8_t* image, int32_t w, int32_t h, const std::array<uint8_t, 256>& table, uint8_t* flags,
                  uint8_t* copies[2]) {
    const size_t uw = static_cast<size_t>(w);
    bool changed = false;
    const uint8_t* above = image;  // row 0 never changes
    for (int32_t y = 1; y + 1 < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * uw;
        if (flags[y]) {
            above = row;  // skipped rows are not changed in this sub-iteration
            continue;
        }
        flags[y] = 1;
        uint8_t* here = above == copies[0] ? copies[1] : copies[0];
        std::memcpy(here, row, uw);
        const uint8_t* below = row + uw;  // not changed yet
        const uint8_t* const end = here + w - 1;
        for (const uint8_t* p = here + 1; p < end;) {
            const void* hit = std::memchr(p, 0, static_cast<size_t>(end - p));
            if (!hit) break;
            const int32_t x = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - here);
            if (table[NeighbourhoodCode(above, here, below, x)]) {
                row[x] = 255;
                flags[y] = 0;
                changed = true;
            }
            p = here + x + 1;
        }
        above = here;
    }
    return changed;
}

}  // namespace

size_t ThinningReach(int32_t w, int32_t h) { return HasBlockGrid(w, h) ? ThinningScratch(w, h).end : kNoFit; }

void ThinRidges(WorkArea& work, int32_t w, int32_t h) {
    if (!Reaches(ThinningReach(w, h))) return;
    const ThinningScratch s(w, h);
    uint8_t* copies[2] = {work.At<uint8_t>(s.rows[0]), work.At<uint8_t>(s.rows[1])};
    uint8_t* flags[2] = {work.At<uint8_t>(s.flags[0]), work.At<uint8_t>(s.flags[1])};
    std::memset(flags[0], 0, static_cast<size_t>(h));
    std::memset(flags[1], 0, static_cast<size_t>(h));
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        bool changed = SubIteration(work.bytes, w, h, ThinningTables[0], flags[0], copies);
        changed = SubIteration(work.bytes, w, h, ThinningTables[1], flags[1], copies) || changed;
        if (!changed) break;
    }
}

}  // namespace quorvane

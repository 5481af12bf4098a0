// SPDX-License-Identifier: Apache-2.0
// ThinRidges: peels the black ridges of the binary image down to a skeleton
// one pixel wide. Up to six passes of two parallel sub-iterations; each
// sub-iteration deletes the black pixels whose neighbourhood code its table
// marks, all decided on the image as it stood when the sub-iteration began.
// A row in which a sub-iteration deleted nothing is not examined by that
// sub-iteration again.
//
// On a binary image (every pixel 0 or 255, which thinning keeps so) the
// decisions are taken 64 pixels at a time on a mirror of the image with one
// bit a pixel, by the formulas of thinning_logic.h; other images take the
// table a pixel at a time. Both decide the same. With SSE2 the bit mirror is
// built, decided (128 pixels at a time, the same formulas) and written back
// in vectors (thinning_sse2.cpp).
#include <bit>
#include <cstring>

#include "image/ridge_steps.h"
#include "image/step_scratch.h"
#include "image/thinning_forms.h"
#include "image/thinning_logic.h"
#include "image/thinning_sweep_body.h"

namespace quorvane {
namespace {

using namespace thinning;

struct ThinningScratch {
    size_t rows[2], flags[2], plane, decidable, end;
    ThinningScratch(int32_t w, int32_t h, size_t begin) {
        const size_t words = WordsPerRow(w);
        ScratchCarver c(begin);
        // Row copies: w bytes, or `words` words on the bit mirror.
        const size_t copy = static_cast<size_t>(w) > words * 8 ? static_cast<size_t>(w) : words * 8;
        rows[0] = c.Take(copy);
        rows[1] = c.Take(copy);
        flags[0] = c.Take(static_cast<size_t>(h));
        flags[1] = c.Take(static_cast<size_t>(h));
        plane = c.Take(words * 8 * static_cast<size_t>(h));
        decidable = c.Take(words * 8);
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

// One sub-iteration a pixel at a time; returns true when it deleted a pixel.
bool SubIterationBytes(uint8_t* image, int32_t w, int32_t h, const std::array<uint8_t, 256>& table, uint8_t* flags,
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
        for (int32_t x = 1; x + 1 < w; ++x) {
            if (here[x] == 0 && table[NeighbourhoodCode(above, here, below, x)]) {
                row[x] = 255;
                flags[y] = 0;
                changed = true;
            }
        }
        above = here;
    }
    return changed;
}

// The bit mirror of a binary image: bit x % 64 of word x / 64 set when white.
void BuildPlane(const uint8_t* image, int32_t w, int32_t h, uint64_t* plane) {
    const size_t words = WordsPerRow(w);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint64_t* out = plane + static_cast<size_t>(y) * words;
        for (size_t k = 0; k < words; ++k) {
            const int32_t x0 = static_cast<int32_t>(k * 64);
            const int32_t n = w - x0 < 64 ? w - x0 : 64;
            uint64_t bits = 0;
            int32_t i = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // Eight pixels at once: the low bit of byte j moves to bit 56 + j.
                for (; i + 8 <= n; i += 8) {
                    uint64_t v;
                    std::memcpy(&v, row + x0 + i, 8);
                    bits |= (((v & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56) << i;
                }
            }
            for (; i < n; ++i) bits |= uint64_t{row[x0 + i] & 1u} << i;
            out[k] = bits | (n < 64 ? ~uint64_t{0} << n : 0);  // beyond the row: white
        }
    }
}

// Writes the bit mirror back into the image (0 or 255 a pixel).
void WritePlane(const uint64_t* plane, int32_t w, int32_t h, uint8_t* image) {
    const size_t words = WordsPerRow(w);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(w);
        const uint64_t* in = plane + static_cast<size_t>(y) * words;
        int32_t x = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight pixels at once: bit j to byte j, then each non-zero byte to 255.
            for (; x + 8 <= w; x += 8) {
                const uint64_t b = (in[static_cast<size_t>(x) / 64] >> (x % 64)) & 0xFFu;
                const uint64_t t = (b * 0x0101010101010101ull) & 0x8040201008040201ull;
                const uint64_t high = ((t + 0x7F7F7F7F7F7F7F7Full) | t) & 0x8080808080808080ull;
                const uint64_t bytes = (high >> 7) * 0xFFu;
                std::memcpy(row + x, &bytes, 8);
            }
        }
        for (; x < w; ++x)
            row[x] = static_cast<uint8_t>(0u - ((in[static_cast<size_t>(x) / 64] >> (x % 64)) & 1u));
    }
}

// True when every pixel is 0 or 255.
bool IsBinary(const uint8_t* image, size_t n) {
    uint8_t other = 0;
    for (size_t i = 0; i < n; ++i) other = static_cast<uint8_t>(other | ((image[i] + 1u) & 0xFEu));
    return other == 0;
}

}  // namespace

namespace {

// One 64-pixel word at a time.
struct WordLanes {
    static constexpr size_t kWords = 1;
    static uint64_t White() { return ~uint64_t{0}; }
    static uint64_t Load(const uint64_t* p) { return *p; }
    static void Store(uint64_t* p, uint64_t v) { *p = v; }
    static bool AllZero(uint64_t v) { return v == 0; }
    // The pixels to the left (x - 1) and to the right (x + 1) of q, with p
    // and n the words before and after.
    static uint64_t LeftOf(uint64_t p, uint64_t q) { return (q << 1) | (p >> 63); }
    static uint64_t RightOf(uint64_t q, uint64_t n) { return (q >> 1) | (n << 63); }
};

}  // namespace

// One sub-iteration 64 pixels at a time on the bit mirror. Returns true when
// it deleted a pixel.
bool thinning::SubIterationBits(int32_t w, int32_t h, int32_t table, uint8_t* flags, uint64_t* plane,
                                const uint64_t* decidable, uint64_t* copies[2]) {
    return SweepSubIteration<WordLanes>(h, WordsPerRow(w), table, flags, plane, decidable, copies);
}

void thinning::ThinBitMirrorPlain(BitMirror& m) {
    BuildPlane(m.image, m.w, m.h, m.plane);
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        bool changed = SubIterationBits(m.w, m.h, 0, m.flags[0], m.plane, m.decidable, m.copies);
        changed = SubIterationBits(m.w, m.h, 1, m.flags[1], m.plane, m.decidable, m.copies) || changed;
        if (!changed) break;
    }
    WritePlane(m.plane, m.w, m.h, m.image);
}

namespace {

struct ThinningForms {
    using Form = void (*)(BitMirror&);
    static constexpr Form plain = ThinBitMirrorPlain;
    static constexpr Form sse2 = QUORVANE_SSE2_FORM(ThinBitMirrorSse2);
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(ThinBitMirrorAvx2);
};

}  // namespace

size_t ThinningReach(int32_t w, int32_t h) {
    return HasBlockGrid(w, h) ? ThinningScratch(w, h, ExtractionLayout::For(MakeBlockGrid(w, h)).scratch).end : kNoFit;
}

void ThinRidges(ImagePlane binary, StepScratch scratch) {
    const int32_t w = binary.w, h = binary.h;
    if (!HasBlockGrid(w, h)) return;
    const ThinningScratch s(w, h, scratch.begin);
    if (!InsideArea(s.end)) return;
    uint8_t* const image = binary.pixels;
    uint8_t* flags[2] = {scratch.At<uint8_t>(s.flags[0]), scratch.At<uint8_t>(s.flags[1])};
    std::memset(flags[0], 0, static_cast<size_t>(h));
    std::memset(flags[1], 0, static_cast<size_t>(h));

    if (!IsBinary(image, static_cast<size_t>(w) * static_cast<size_t>(h))) {
        uint8_t* copies[2] = {scratch.At<uint8_t>(s.rows[0]), scratch.At<uint8_t>(s.rows[1])};
        for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
            bool changed = SubIterationBytes(image, w, h, ThinningTables[0], flags[0], copies);
            changed = SubIterationBytes(image, w, h, ThinningTables[1], flags[1], copies) || changed;
            if (!changed) break;
        }
        return;
    }
    // Thinning only ever writes 255, so the image stays binary.
    BitMirror m{image, w, h, {flags[0], flags[1]}, scratch.At<uint64_t>(s.plane), scratch.At<uint64_t>(s.decidable),
                {scratch.At<uint64_t>(s.rows[0]), scratch.At<uint64_t>(s.rows[1])}};
    const size_t words = WordsPerRow(w);
    for (size_t k = 0; k < words; ++k) {  // columns 1..w-2
        uint64_t bits = 0;
        for (int32_t i = 0; i < 64; ++i) {
            const int32_t x = static_cast<int32_t>(k * 64) + i;
            if (x >= 1 && x <= w - 2) bits |= uint64_t{1} << i;
        }
        m.decidable[k] = bits;
    }
    SimdStep<ThinningForms>::Run(m);
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// DetectMinutiae: step 11 of extraction. Finds the line ends and forks of the
// skeleton inside the foreground and gives each a direction by tracing.
//
// Only pixels with an odd crossing number (1 or 3) can be candidates. On a
// skeleton of the values thinning leaves (0 and 255, and 254 for erased
// spurs) a bit pre-filter finds them for the four pixel rows of a block row
// at once, 64 pixels a word; each pixel it passes is then judged by the table
// as before and in the same order. A ridge trace puts back every pixel it
// marks, so only fork traces (which may erase spurs) make the bits be worked
// out again. Other images, and very wide ones, are scanned pixel by pixel.
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/simd.h"
#include "minutiae/minutiae_steps.h"
#include "minutiae/prefilter_forms.h"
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
bool ScanBlock(ImagePlane skeleton, TraceScratch& traces, int32_t i, int32_t j, CandidateList& list) {
    const uint8_t* image = skeleton.pixels;
    const int32_t w = skeleton.w;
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
                direction = TraceRidge(skeleton, traces.ridge, y, x, 4, 10);
            else if (crossing == 3)
                direction = ClassifyFork(skeleton, traces.branches, y, x, type);
            else
                continue;
            if (direction == kNoDirection) continue;
            if (list.count == kMaxCandidates) return false;
            list.candidates[list.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), type, direction};
        }
    }
    return true;
}

// Examines the pixel (x, y), whose value is 0, as ScanBlock does. Returns
// false when its candidate found the list full; `forked` tells whether a fork
// trace ran (and so may have erased pixels).
bool ExaminePixel(ImagePlane skeleton, TraceScratch& traces, int32_t x, int32_t y, CandidateList& list, bool& forked) {
    const int32_t w = skeleton.w;
    const uint8_t* p = skeleton.pixels + static_cast<ptrdiff_t>(y) * w + x;
    const uint8_t crossing = CrossingNumberTable[RidgeCode(p, w)];
    uint8_t type = kRidgeEnding, direction;
    forked = crossing == 3;
    if (crossing == 1)
        direction = TraceRidge(skeleton, traces.ridge, y, x, 4, 10);
    else if (crossing == 3)
        direction = ClassifyFork(skeleton, traces.branches, y, x, type);
    else
        return true;
    if (direction == kNoDirection) return true;
    if (list.count == kMaxCandidates) return false;
    list.candidates[list.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), type, direction};
    return true;
}

// Fills `bits` from the row; false when the row holds a value other than 0,
// 254 and 255 (for those the neighbourhood code reads other bits, and a
// ridge trace does not put a 1 back as it was).
bool ToBits(const uint8_t* row, int32_t w, BitRow& bits) {
    const size_t words = (static_cast<size_t>(w) + 63) / 64;
    for (size_t k = 0; k < words; ++k) bits.notRidge[k] = bits.zero[k] = 0;
    int32_t x = 0;
#if QUORVANE_SSE2
    // 16 pixels a step: bit 1 of each byte moved to its sign bit, and the
    // zero bytes, gathered by movemask; a word is put together in registers.
    const __m128i zero = _mm_setzero_si128(), top = simd::Set8(254);
    int32_t usual = 0xFFFF;
    for (size_t k = 0; x + 16 <= w; ++k) {
        uint64_t notRidge = 0, isZero = 0;
        for (int32_t at = 0; at < 64 && x + 16 <= w; at += 16, x += 16) {
            const __m128i v = simd::Load(row + x);
            const __m128i z = _mm_cmpeq_epi8(v, zero);
            usual &= _mm_movemask_epi8(_mm_or_si128(z, _mm_cmpeq_epi8(_mm_max_epu8(v, top), v)));
            notRidge |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 6)))} << at;
            isZero |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(z))} << at;
        }
        bits.notRidge[k] = notRidge;
        bits.zero[k] = isZero;
    }
    if (usual != 0xFFFF) return false;
#else
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow = 0x0101010101010101ull, kGather = 0x0102040810204080ull;
        constexpr uint64_t kHigh7 = 0x7F7F7F7F7F7F7F7Full;
        uint64_t unusual = 0;
        for (; x + 8 <= w; x += 8) {
            uint64_t v;
            std::memcpy(&v, row + x, 8);
            const uint64_t half = (v >> 1) & kHigh7;                   // 0 or 127 for 0, 1, 254, 255
            unusual |= ((half + kLow) & 0x7E7E7E7E7E7E7E7Eull) | (v & ~(v >> 1) & kLow);  // and not 1
            const uint64_t zeros = ~(((v & kHigh7) + kHigh7) | v | kHigh7);  // bit 7 of each zero byte
            const size_t k = static_cast<size_t>(x) / 64;
            const int32_t at = x % 64;
            bits.notRidge[k] |= ((((v >> 1) & kLow) * kGather) >> 56) << at;
            bits.zero[k] |= ((((zeros >> 7) & kLow) * kGather) >> 56) << at;
        }
        if (unusual != 0) return false;
    }
#endif
    for (; x < w; ++x) {
        const uint32_t v = row[x];
        if (v != 0 && v < 254) return false;
        const size_t k = static_cast<size_t>(x) / 64;
        bits.notRidge[k] |= uint64_t{(v >> 1) & 1u} << (x % 64);
        bits.zero[k] |= uint64_t{v == 0} << (x % 64);
    }
    return true;
}

// Pixels of row c (rows a above and b below) that are 0 with an odd
// crossing number: the runs of ridge neighbours round the eight, counted
// modulo 2, are the changes from a not-ridge neighbour to a ridge one.
void OddCrossings(const BitRow& a, const BitRow& c, const BitRow& b, size_t words, uint64_t* out) {
    auto Left = [](const uint64_t* p, size_t k) {  // bit x: pixel x - 1
        return (p[k] << 1) | (k > 0 ? p[k - 1] >> 63 : 0);
    };
    auto Right = [words](const uint64_t* p, size_t k) {  // bit x: pixel x + 1
        return (p[k] >> 1) | (k + 1 < words ? p[k + 1] << 63 : 0);
    };
    for (size_t k = 0; k < words; ++k) {
        // Neighbours in code order: above, upper right, right, lower right,
        // below, lower left, left, upper left.
        const uint64_t n[8] = {a.notRidge[k],          Right(a.notRidge, k), Right(c.notRidge, k),
                               Right(b.notRidge, k),   b.notRidge[k],        Left(b.notRidge, k),
                               Left(c.notRidge, k),    Left(a.notRidge, k)};
        uint64_t odd = n[7] & ~n[0];
        for (int32_t i = 1; i < 8; ++i) odd ^= n[i - 1] & ~n[i];
        out[k] = c.zero[k] & odd;
    }
}

struct PrefilterForms {
    using Form = bool (*)(const PrefilterRows&);
    static constexpr Form plain = PrefilterPlain;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(PrefilterAvx2);
};

// The four bits of the pixels x0 .. x0 + 3 of a row of bits.
inline uint32_t FourBits(const uint64_t* bits, int32_t x0) {
    const size_t k = static_cast<size_t>(x0) / 64;
    const int32_t at = x0 % 64;
    uint64_t v = bits[k] >> at;
    if (at > 60) v |= bits[k + 1] << (64 - at);
    return static_cast<uint32_t>(v & 0xFu);
}

// The smallest x >= from with its bit set, or `none` when there is none below it.
inline int32_t NextBit(const uint64_t* bits, size_t words, int32_t from, int32_t none) {
    size_t k = static_cast<size_t>(from) / 64;
    if (k >= words) return none;
    uint64_t v = bits[k] & (~uint64_t{0} << (from % 64));
    while (v == 0) {
        if (++k == words) return none;
        v = bits[k];
    }
    const int32_t x = static_cast<int32_t>(k * 64) + std::countr_zero(v);
    return x < none ? x : none;
}

// The pixels of block (i, j) from position `from` (4 * row + column in the
// block) on, one at a time, as ScanBlock takes them.
bool ScanPixelsFrom(ImagePlane skeleton, TraceScratch& traces, int32_t i, int32_t j, int32_t from,
                    CandidateList& list) {
    const int32_t w = skeleton.w;
    for (int32_t pos = from; pos < 16; ++pos) {
        const int32_t x = 4 * j + 1 + pos % 4, y = 4 * i + 1 + pos / 4;
        if (skeleton.pixels[static_cast<ptrdiff_t>(y) * w + x] != kSkeletonRidge) continue;
        bool forked;
        if (!ExaminePixel(skeleton, traces, x, y, list, forked)) return false;
    }
    return true;
}

}  // namespace

bool PrefilterPlain(const PrefilterRows& p) {
    for (int32_t r = p.first; r < 6; ++r)
        if (!ToBits(p.top + static_cast<ptrdiff_t>(r) * p.w, p.w, p.rows[r])) return false;
    for (int32_t r = 0; r < 4; ++r) OddCrossings(p.rows[r], p.rows[r + 1], p.rows[r + 2], p.words, p.odd[r]);
    for (size_t k = 0; k < p.words; ++k) p.anyOdd[k] = p.odd[0][k] | p.odd[1][k] | p.odd[2][k] | p.odd[3][k];
    return true;
}

void DetectMinutiae(ImagePlane skeleton, ConstOrientationMap orientationMap, CandidateList& list,
                    TraceScratch& traces) {
    const int32_t w = skeleton.w;
    const BlockGrid& g = orientationMap.grid;
    if (!IsBlockGridOf(g, w, skeleton.h)) return;
    std::memset(&list, 0, sizeof list);
    const uint8_t* orientation = orientationMap.blocks;
    const size_t words = (static_cast<size_t>(w) + 63) / 64;

    BitRow rows[6];                    // pixel rows 4i .. 4i + 5
    uint64_t odd[4][kMaxBitWords];     // candidates of pixel rows 4i + 1 .. 4i + 4
    uint64_t anyOdd[kMaxBitWords];     // candidates in any of the four
    // The bits of block row i from pixel row 4i + first on (the rows before
    // are in place); false when they cannot be had.
    auto Prefilter = [&](int32_t i, int32_t first) {
        if (words > kMaxBitWords) return false;
        return SimdStep<PrefilterForms>::Run(PrefilterRows{skeleton.Row(4 * i), w, words, first, rows, odd, anyOdd});
    };
    auto BlockBits = [&](int32_t j) {  // bit 4 * row + column of block j
        const int32_t x0 = 4 * j + 1;
        return FourBits(odd[0], x0) | FourBits(odd[1], x0) << 4 | FourBits(odd[2], x0) << 8 |
               FourBits(odd[3], x0) << 12;
    };
    const int32_t lastBlock = g.bw - 2, beyond = 4 * lastBlock + 5;  // first column after the blocks scanned
    bool previous = false;  // the bits of the block row before are there
    for (int32_t i = 1; i <= g.bh - 2; ++i) {
        if (previous) {  // its last two rows are this block row's first two
            rows[0] = rows[4];
            rows[1] = rows[5];
        }
        previous = Prefilter(i, previous ? 2 : 0);
        if (!previous) {
            for (int32_t j = 1; j <= lastBlock; ++j)
                if (NeighbourhoodIsForeground(orientation, g.bw, i, j) && !ScanBlock(skeleton, traces, i, j, list)) return;
            continue;
        }
        // Only blocks with a pre-filtered pixel need a look.
        for (int32_t x = NextBit(anyOdd, words, 5, beyond); x < beyond; x = NextBit(anyOdd, words, x, beyond)) {
            const int32_t j = (x - 1) / 4;
            x = 4 * j + 5;  // the next block's first column
            if (!NeighbourhoodIsForeground(orientation, g.bw, i, j)) continue;
            for (int32_t from = 0;;) {
                const uint32_t m = BlockBits(j) & (0xFFFFu << from);
                if (m == 0) break;
                const int32_t pos = std::countr_zero(m);
                bool forked;
                if (!ExaminePixel(skeleton, traces, 4 * j + 1 + pos % 4, 4 * i + 1 + pos / 4, list, forked)) return;
                from = pos + 1;
                if (forked && !(previous = Prefilter(i, 0))) {  // not expected: erasing writes 254
                    if (!ScanPixelsFrom(skeleton, traces, i, j, from, list)) return;
                    for (int32_t k = j + 1; k <= lastBlock; ++k)
                        if (NeighbourhoodIsForeground(orientation, g.bw, i, k) && !ScanBlock(skeleton, traces, i, k, list))
                            return;
                    x = beyond;
                    break;
                }
                if (from == 16) break;
            }
        }
    }
}

}  // namespace quorvane

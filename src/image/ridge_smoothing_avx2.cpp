// SPDX-License-Identifier: Apache-2.0
// SmoothAlongRidges in AVX2 vectors. The rows a block row reads are kept as
// quad rows: quad row y holds, column by column, the pixels (x, y) .. (x, y +
// 3), with five zero columns on either side and zeros for rows outside the
// image. A block's 16 pixels are then 16 adjacent bytes, and so are those of
// each of its taps: one widening load (16 bytes to 16 lanes) a tap side. The
// 11 quad rows of a block row start in the room of the plain form's two
// windows; seven of them are those of the block row before. Where the area
// has room for more quad rows the window of 11 slides down them, and is
// moved back to the start only when it reaches their end.
// It gives the bytes of the plain form (ridge_smoothing.cpp). The build
// compiles this file alone for AVX2; the step enters it only where the
// processor runs AVX2.
#include "image/ridge_smoothing_parts.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

#include "image/ridge_tables.h"

namespace quorvane::smoothing {

namespace {


inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m256i Load(const uint8_t* p) { return _mm256_cvtepu8_epi16(Load16(p)); }
inline __m256i Set16(int32_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }

// The taps of one orientation for this width: offsets in the quad rows
// either way, weights (unused taps: 0).
struct QuadTaps {
    ptrdiff_t plus[kMaxRidgeTaps];
    ptrdiff_t minus[kMaxRidgeTaps];
    int16_t weight[kMaxRidgeTaps];
    int16_t centre;
};

// The weighted sums of the block whose lanes start at p. No lane can carry:
// every partial sum is at most the full one, 255 * 256 = 65280.
inline __m256i BlockSums(const uint8_t* p, const QuadTaps& t) {
    __m256i a = _mm256_mullo_epi16(Load(p), Set16(t.centre));
    for (int32_t k = 0; k < kMaxRidgeTaps; ++k)
        a = _mm256_add_epi16(
            a, _mm256_mullo_epi16(_mm256_add_epi16(Load(p + t.plus[k]), Load(p + t.minus[k])), Set16(t.weight[k])));
    return a;
}

// Lanes 4c + r (column c, row r; values of at most 255) as the bytes of four
// rows of four pixels.
inline void StoreBlock(__m256i v, uint8_t* out, int32_t stride) {
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i rows = _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const int32_t r[4] = {_mm_cvtsi128_si32(rows), _mm_extract_epi32(rows, 1), _mm_extract_epi32(rows, 2),
                          _mm_extract_epi32(rows, 3)};
    for (int32_t k = 0; k < 4; ++k) std::memcpy(out + k * stride, &r[k], 4);
}

// S / D of 16 lanes (S <= 65280, 1 <= D <= 256): the quotient of the exact
// floats is correctly rounded, and one that is not whole lies at least 1 / D
// below the next whole number, so truncation gives floor.
inline __m256i Divide16(__m256i sums, __m256i divisors) {
    auto Eight = [](__m128i s8, __m128i d8) {
        const __m256 s = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(s8));
        const __m256 d = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(d8));
        return _mm256_cvttps_epi32(_mm256_div_ps(s, d));
    };
    const __m256i lo = Eight(_mm256_castsi256_si128(sums), _mm256_castsi256_si128(divisors));
    const __m256i hi = Eight(_mm256_extracti128_si256(sums, 1), _mm256_extracti128_si256(divisors, 1));
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

}  // namespace

void SmoothAlongRidgesAvx2(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch,
                           const SmoothingScratch& s) {
    const BlockGrid& g = orientation.grid;
    const int32_t w = grey.w, h = grey.h;
    const ptrdiff_t qw = 4 * (static_cast<ptrdiff_t>(w) + 2 * kReach);  // bytes of a quad row
    if (!PairFormTakes(w, h)) {
        SmoothAlongRidgesPlain(grey, orientation, scratch, s);
        return;
    }
    const int32_t bw = g.bw, bh = g.bh;
    const int32_t stride = 4 * bw;
    uint8_t* image = grey.pixels;
    const uint8_t* map = orientation.blocks;
    uint8_t* bands = scratch.At<uint8_t>(s.bands);
    uint8_t* quads = scratch.At<uint8_t>(s.rows);
    auto Band = [&](int32_t i) { return bands + static_cast<ptrdiff_t>(i % kBands) * 4 * stride; };
    auto WriteBack = [&](int32_t i) {
        const uint8_t* band = Band(i);
        for (int32_t r = 0; r < 4; ++r)
            std::memcpy(image + static_cast<ptrdiff_t>(4 * i + 1 + r) * w + 1, band + r * stride,
                        static_cast<size_t>(stride));
    };
    // Indexed by the map byte's orientation bits: 120 .. 127 as OrientationOf takes them.
    QuadTaps taps[128];
    for (int32_t b = 0; b < 128; ++b) {
        const RidgeTapRow& row = RidgeTapTable[static_cast<size_t>(OrientationOf(static_cast<uint8_t>(b)))];
        for (int32_t k = 0; k < kMaxRidgeTaps; ++k) {
            const bool used = k < row.count;
            taps[b].plus[k] = used ? row.taps[k].dy * qw + 4 * row.taps[k].dx : 0;
            taps[b].minus[k] = -taps[b].plus[k];
            taps[b].weight[k] = static_cast<int16_t>(used ? row.taps[k].weight : 0);
        }
        taps[b].centre = row.centre;
    }
    // The margins of every quad row stay 0.
    for (int32_t r = 0; r < s.quadRows; ++r) {
        std::memset(quads + r * qw, 0, 4 * kReach);
        std::memset(quads + (r + 1) * qw - 4 * kReach, 0, 4 * kReach);
    }
    const __m128i zero = _mm_setzero_si128();
    // Quad row y into slot r, 16 columns at a time (the last 16 overlapping).
    uint8_t* window = quads;  // quad row top of the block row
    auto BuildQuad = [&](int32_t r, int32_t y) {
        uint8_t* dst = window + r * qw + 4 * kReach;
        const uint8_t* rows[4];
        for (int32_t q = 0; q < 4; ++q) {
            const int32_t v = y + q;
            rows[q] = v >= 0 && v < h ? image + static_cast<ptrdiff_t>(v) * w : nullptr;
        }
        for (int32_t x = 0;; x += 16) {
            if (x > w - 16) x = w - 16;
            __m128i v[4];
            for (int32_t q = 0; q < 4; ++q) v[q] = rows[q] ? Load16(rows[q] + x) : zero;
            const __m128i abLo = _mm_unpacklo_epi8(v[0], v[1]), abHi = _mm_unpackhi_epi8(v[0], v[1]);
            const __m128i cdLo = _mm_unpacklo_epi8(v[2], v[3]), cdHi = _mm_unpackhi_epi8(v[2], v[3]);
            uint8_t* d = dst + 4 * x;
            Store16(d, _mm_unpacklo_epi16(abLo, cdLo));  // columns x .. x + 3
            Store16(d + 16, _mm_unpackhi_epi16(abLo, cdLo));
            Store16(d + 32, _mm_unpacklo_epi16(abHi, cdHi));
            Store16(d + 48, _mm_unpackhi_epi16(abHi, cdHi));
            if (x == w - 16) break;
        }
    };
    const __m256i columns = _mm256_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m256i rowsOfLanes = _mm256_setr_epi16(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
    const __m256i minusOne = Set16(-1), width = Set16(w), height = Set16(h);
    auto Within = [&](__m256i v, __m256i limit) {  // 0 <= v < limit
        return _mm256_and_si256(_mm256_cmpgt_epi16(v, minusOne), _mm256_cmpgt_epi16(limit, v));
    };

    for (int32_t i = 0; i < bh; ++i) {
        if (i >= kBands) WriteBack(i - kBands);
        uint8_t* band = Band(i);
        const int32_t y0 = 4 * i + 1, top = y0 - kReach;
        // Quad rows top .. top + 10: those of the block row before, four
        // slots up (the window slides down, or they are moved back to the
        // start), and four new ones.
        if (i == 0) {
            for (int32_t r = 0; r < kQuadRows; ++r) BuildQuad(r, top + r);
        } else {
            if (window + (kQuadRows + 4) * qw <= quads + s.quadRows * qw) {
                window += 4 * qw;
            } else {
                std::memmove(quads, window + 4 * qw, static_cast<size_t>((kQuadRows - 4) * qw));
                window = quads;
            }
            for (int32_t r = kQuadRows - 4; r < kQuadRows; ++r) BuildQuad(r, top + r);
        }
        const bool rowsInside = top >= 0 && y0 + 3 + kReach <= h - 1;
        const uint8_t* mapRow = map + static_cast<ptrdiff_t>(i) * bw;
        const uint8_t* first = window + kReach * qw + 4 * (1 + kReach);  // the pixels of block 0
        // Near the border: the divisor of each lane is the centre weight and
        // the weights of the tap pixels inside the image; only the
        // coordinates that can leave the image are tested.
        auto BorderBlock = [&](int32_t j) {
            const int32_t x0 = 4 * j + 1;
            const int32_t b = mapRow[j] & kOrientationBits;
            const __m256i sums = BlockSums(first + 16 * j, taps[b]);
            const bool columnsInside = x0 - kReach >= 0 && x0 + 3 + kReach <= w - 1;
            const RidgeTapRow& row = RidgeTapTable[static_cast<size_t>(OrientationOf(static_cast<uint8_t>(b)))];
            const __m256i x = _mm256_add_epi16(Set16(x0), columns);
            const __m256i y = _mm256_add_epi16(Set16(y0), rowsOfLanes);
            const __m256i all = _mm256_set1_epi32(-1);
            __m256i divisors = Set16(row.centre);
            for (int32_t k = 0; k < row.count; ++k) {
                const __m256i dx = Set16(row.taps[k].dx), dy = Set16(row.taps[k].dy);
                const __m256i wk = Set16(row.taps[k].weight);
                __m256i plus = columnsInside ? all : Within(_mm256_add_epi16(x, dx), width);
                __m256i minus = columnsInside ? all : Within(_mm256_sub_epi16(x, dx), width);
                if (!rowsInside) {
                    plus = _mm256_and_si256(plus, Within(_mm256_add_epi16(y, dy), height));
                    minus = _mm256_and_si256(minus, Within(_mm256_sub_epi16(y, dy), height));
                }
                divisors = _mm256_add_epi16(divisors, _mm256_add_epi16(_mm256_and_si256(wk, plus),
                                                                       _mm256_and_si256(wk, minus)));
            }
            StoreBlock(Divide16(sums, divisors), band + 4 * j, stride);
        };
        // The blocks whose taps all lie inside the image divide by 256:
        // columns x0 - 5 .. x0 + 8 inside for blocks 1 .. (w - 10) / 4.
        int32_t innerBegin = bw, innerEnd = bw;
        if (rowsInside) {
            innerBegin = bw < 1 ? bw : 1;
            innerEnd = (w - 10) / 4 + 1 < bw ? (w - 10) / 4 + 1 : bw;
            if (innerEnd < innerBegin) innerEnd = innerBegin;
        }
        for (int32_t j = 0; j < innerBegin; ++j) BorderBlock(j);
        for (int32_t j = innerBegin; j < innerEnd; ++j)
            StoreBlock(_mm256_srli_epi16(BlockSums(first + 16 * j, taps[mapRow[j] & kOrientationBits]), 8),
                       band + 4 * j, stride);
        for (int32_t j = innerEnd; j < bw; ++j) BorderBlock(j);
    }
    for (int32_t i = bh - kBands < 0 ? 0 : bh - kBands; i < bh; ++i) WriteBack(i);
}

}  // namespace quorvane::smoothing
#endif

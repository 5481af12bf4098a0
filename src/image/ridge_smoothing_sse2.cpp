// SPDX-License-Identifier: Apache-2.0
// SmoothAlongRidges in SSE2 vectors. The rows a block row reads are kept as
// pair rows: pair row y holds, column by column, the 16-bit pixels (x, y) and
// (x, y + 1), with five zero columns on either side and zeros for rows outside
// the image. The four pixels of two rows of a block are then eight adjacent
// lanes, and so are those of every tap: each tap costs one load a side and a
// row pair. It gives the bytes of the plain form (ridge_smoothing.cpp).
#include "image/ridge_smoothing_parts.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)
#include <cstring>

#include "core/simd.h"
#include "core/small_division.h"
#include "image/ridge_tables.h"

namespace quorvane::smoothing {

namespace {

constexpr int32_t kPairRows = 4 + 2 * kReach - 1;  // pair rows y0 - 5 .. y0 + 7 of block row y0

// Lanes (column 0, row 0), (column 0, row 1), (column 1, row 0) .. (column 3,
// row 1) of two row pairs as the bytes of four rows of four pixels.
inline void StoreBlock(__m128i a01, __m128i a23, uint8_t* out, int32_t stride) {
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i r01 = _mm_packs_epi32(_mm_and_si128(a01, low), _mm_srli_epi32(a01, 16));
    const __m128i r23 = _mm_packs_epi32(_mm_and_si128(a23, low), _mm_srli_epi32(a23, 16));
    const __m128i q = _mm_packus_epi16(r01, r23);  // rows 0, 1, 2, 3, four bytes each
    const int32_t v[4] = {_mm_cvtsi128_si32(q), _mm_cvtsi128_si32(_mm_srli_si128(q, 4)),
                          _mm_cvtsi128_si32(_mm_srli_si128(q, 8)), _mm_cvtsi128_si32(_mm_srli_si128(q, 12))};
    for (int32_t r = 0; r < 4; ++r) std::memcpy(out + r * stride, &v[r], 4);
}

// The weighted sums of a block whose pair rows (y0, y0 + 1) start at p;
// `pairs` is the distance to the pair rows (y0 + 2, y0 + 3).
inline void PairSums(const uint16_t* p, ptrdiff_t pairs, const ptrdiff_t* offsets, const __m128i* weights,
                     __m128i centre, __m128i& a01, __m128i& a23) {
    const uint16_t* q = p + pairs;
    a01 = _mm_mullo_epi16(simd::Load(p), centre);
    a23 = _mm_mullo_epi16(simd::Load(q), centre);
    for (int32_t k = 0; k < kMaxRidgeTaps; ++k) {
        const ptrdiff_t d = offsets[k];
        a01 = _mm_add_epi16(a01, _mm_mullo_epi16(_mm_add_epi16(simd::Load(p + d), simd::Load(p - d)), weights[k]));
        a23 = _mm_add_epi16(a23, _mm_mullo_epi16(_mm_add_epi16(simd::Load(q + d), simd::Load(q - d)), weights[k]));
    }
}

}  // namespace

void SmoothAlongRidgesSse2(ImagePlane grey, ConstOrientationMap orientation, StepScratch scratch,
                           const SmoothingScratch& s) {
    const BlockGrid& g = orientation.grid;
    const int32_t w = grey.w, h = grey.h;
    if (!PairFormTakes(w, h)) {
        SmoothAlongRidgesPlain(grey, orientation, scratch, s);
        return;
    }
    const int32_t bw = g.bw, bh = g.bh;
    const int32_t stride = 4 * bw;
    const ptrdiff_t pw = 2 * (static_cast<ptrdiff_t>(w) + 2 * kReach);  // 16-bit values a pair row
    uint8_t* image = grey.pixels;
    const uint8_t* map = orientation.blocks;
    uint8_t* bands = scratch.At<uint8_t>(s.bands);
    // The pair rows take the room of the plain form's two windows.
    uint16_t* pairs = scratch.At<uint16_t>(s.rows);
    auto Band = [&](int32_t i) { return bands + static_cast<ptrdiff_t>(i % kBands) * 4 * stride; };
    auto WriteBack = [&](int32_t i) {
        const uint8_t* band = Band(i);
        for (int32_t r = 0; r < 4; ++r)
            simd::CopyRow(image + static_cast<ptrdiff_t>(4 * i + 1 + r) * w + 1, band + r * stride,
                          static_cast<size_t>(stride));
    };
    ptrdiff_t offsets[120][kMaxRidgeTaps];
    __m128i weights[120][kMaxRidgeTaps], centres[120];
    for (int32_t o = 0; o < 120; ++o) {
        const RidgeTapRow& row = RidgeTapTable[static_cast<size_t>(o)];
        for (int32_t k = 0; k < kMaxRidgeTaps; ++k) {
            const bool used = k < row.count;
            offsets[o][k] = used ? row.taps[k].dy * pw + 2 * row.taps[k].dx : 0;
            weights[o][k] = simd::Set16(used ? row.taps[k].weight : 0);
        }
        centres[o] = simd::Set16(row.centre);
    }
    const __m128i zero = _mm_setzero_si128();
    std::memset(pairs, 0, static_cast<size_t>(kPairRows * pw) * 2);  // the margins stay 0
    // Pair row y into slot r: 16 columns at a time, the last 16 overlapping.
    auto Pair16 = [&](uint16_t* d, __m128i va, __m128i vb) {
        const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);
        simd::Store(d, _mm_unpacklo_epi8(lo, zero));
        simd::Store(d + 8, _mm_unpackhi_epi8(lo, zero));
        simd::Store(d + 16, _mm_unpacklo_epi8(hi, zero));
        simd::Store(d + 24, _mm_unpackhi_epi8(hi, zero));
    };
    auto BuildPair = [&](int32_t r, int32_t y) {
        uint16_t* dst = pairs + r * pw + 2 * kReach;
        auto RowAt = [&](int32_t v) { return v >= 0 && v < h ? image + static_cast<ptrdiff_t>(v) * w : nullptr; };
        const uint8_t* a = RowAt(y);
        const uint8_t* b = RowAt(y + 1);
        if (a && b) {
            for (int32_t x = 0; x + 16 <= w; x += 16) Pair16(dst + 2 * x, simd::Load(a + x), simd::Load(b + x));
            Pair16(dst + 2 * (w - 16), simd::Load(a + w - 16), simd::Load(b + w - 16));
            return;
        }
        for (int32_t x = 0;; x += 16) {  // a row outside the image reads 0
            if (x > w - 16) x = w - 16;
            Pair16(dst + 2 * x, a ? simd::Load(a + x) : zero, b ? simd::Load(b + x) : zero);
            if (x == w - 16) break;
        }
    };
    const __m128i columns = _mm_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3), rows = _mm_setr_epi16(0, 1, 0, 1, 0, 1, 0, 1);
    const __m128i minusOne = simd::Set16(-1), width = simd::Set16(w), height = simd::Set16(h);
    auto Within = [&](__m128i v, __m128i limit) {  // 0 <= v < limit
        return _mm_and_si128(_mm_cmpgt_epi16(v, minusOne), _mm_cmplt_epi16(v, limit));
    };
    // S / D of eight 16-bit lanes (S <= 65280, 1 <= D <= 256): the quotient of
    // the exact floats is correctly rounded, and one that is not whole lies at
    // least 1 / D below the next whole number, so truncation gives floor.
    auto Divide8 = [&](__m128i sums, __m128i divisors) {
        auto Four = [](__m128i s4, __m128i d4) {
            return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s4), _mm_cvtepi32_ps(d4)));
        };
        const __m128i lo = Four(_mm_unpacklo_epi16(sums, zero), _mm_unpacklo_epi16(divisors, zero));
        const __m128i hi = Four(_mm_unpackhi_epi16(sums, zero), _mm_unpackhi_epi16(divisors, zero));
        return _mm_packs_epi32(lo, hi);  // quotients of at most 255
    };

    for (int32_t i = 0; i < bh; ++i) {
        if (i >= kBands) WriteBack(i - kBands);
        uint8_t* band = Band(i);
        const int32_t y0 = 4 * i + 1, top = y0 - kReach;
        for (int32_t r = 0; r < kPairRows; ++r) BuildPair(r, top + r);
        const bool rowsInside = top >= 0 && y0 + 3 + kReach <= h - 1;
        for (int32_t j = 0; j < bw; ++j) {
            const int32_t x0 = 4 * j + 1;
            const int32_t o = OrientationOf(map[static_cast<ptrdiff_t>(i) * bw + j]);
            const uint16_t* p = pairs + kReach * pw + 2 * (x0 + kReach);  // pair (x0, y0)
            uint8_t* out = band + 4 * j;
            __m128i a01, a23;
            PairSums(p, 2 * pw, offsets[o], weights[o], centres[o], a01, a23);
            if (rowsInside && x0 - kReach >= 0 && x0 + 3 + kReach <= w - 1) {
                StoreBlock(_mm_srli_epi16(a01, 8), _mm_srli_epi16(a23, 8), out, stride);
                continue;
            }
            // Near the border: the divisor of each lane is the centre weight
            // and the weights of the tap pixels inside the image.
            const RidgeTapRow& row = RidgeTapTable[static_cast<size_t>(o)];
            // Only the coordinates that can leave the image are tested.
            const bool columnsInside = x0 - kReach >= 0 && x0 + 3 + kReach <= w - 1;
            const __m128i x = _mm_add_epi16(simd::Set16(x0), columns);
            const __m128i y01 = _mm_add_epi16(simd::Set16(y0), rows);
            const __m128i y23 = _mm_add_epi16(y01, simd::Set16(2));
            const __m128i all = _mm_set1_epi32(-1);
            __m128i d01 = centres[o], d23 = centres[o];
            for (int32_t k = 0; k < row.count; ++k) {
                const __m128i dx = simd::Set16(row.taps[k].dx), dy = simd::Set16(row.taps[k].dy);
                const __m128i wk = weights[o][k];
                const __m128i xPlus = columnsInside ? all : Within(_mm_add_epi16(x, dx), width);
                const __m128i xMinus = columnsInside ? all : Within(_mm_sub_epi16(x, dx), width);
                __m128i p01 = xPlus, m01 = xMinus, p23 = xPlus, m23 = xMinus;
                if (!rowsInside) {
                    p01 = _mm_and_si128(p01, Within(_mm_add_epi16(y01, dy), height));
                    m01 = _mm_and_si128(m01, Within(_mm_sub_epi16(y01, dy), height));
                    p23 = _mm_and_si128(p23, Within(_mm_add_epi16(y23, dy), height));
                    m23 = _mm_and_si128(m23, Within(_mm_sub_epi16(y23, dy), height));
                }
                d01 = _mm_add_epi16(d01, _mm_add_epi16(_mm_and_si128(wk, p01), _mm_and_si128(wk, m01)));
                d23 = _mm_add_epi16(d23, _mm_add_epi16(_mm_and_si128(wk, p23), _mm_and_si128(wk, m23)));
            }
            StoreBlock(Divide8(a01, d01), Divide8(a23, d23), out, stride);
        }
    }
    for (int32_t i = bh - kBands < 0 ? 0 : bh - kBands; i < bh; ++i) WriteBack(i);
}

}  // namespace quorvane::smoothing
#endif

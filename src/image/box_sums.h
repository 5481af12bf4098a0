// SPDX-License-Identifier: Apache-2.0
// The running sums of the two box-mean filters (the local contrast stretch
// and the binarisation against the local mean): 16-bit column sums moved on
// a row at a time, sums of three neighbouring columns, and the windows of the
// first and last columns, which the image edge clips.
#pragma once

#include <cstdint>

#include "core/simd.h"

namespace quorvane {

#if QUORVANE_SSE2
// cols[x] += add[x] - sub[x] for x < w (either row may be absent), 16 at a time.
inline void MoveColumnSums(uint16_t* cols, const uint8_t* add, const uint8_t* sub, int32_t w) {
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m128i lo = simd::Load(cols + x), hi = simd::Load(cols + x + 8);
        if (add) {
            const __m128i a = simd::Load(add + x);
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(a, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(a, zero));
        }
        if (sub) {
            const __m128i b = simd::Load(sub + x);
            lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(b, zero));
            hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(b, zero));
        }
        simd::Store(cols + x, lo);
        simd::Store(cols + x + 8, hi);
    }
    for (; x < w; ++x) cols[x] = static_cast<uint16_t>(cols[x] + (add ? add[x] : 0) - (sub ? sub[x] : 0));
}

// box[x] = cols[x - 1] + cols[x] + cols[x + 1] for x = 1 .. w - 2, eight at
// a time (the last eight again, overlapping); w >= 10.
inline void SumsOfThree(const uint16_t* cols, int32_t w, uint16_t* box) {
    auto Three = [&](int32_t x) {
        simd::Store(box + x,
                    _mm_add_epi16(_mm_add_epi16(simd::Load(cols + x - 1), simd::Load(cols + x)), simd::Load(cols + x + 1)));
    };
    int32_t x = 1;
    for (; x + 8 <= w - 1; x += 8) Three(x);
    if (x < w - 1) Three(w - 9);
}
#endif

// The windows of the first and last Radius columns, clipped by the image
// edge, as running sums: calls f(x, sum, columns) for x = c and x = w - 1 - c,
// c = 0 .. Radius - 1, with the sum of cols over the columns of x's window
// that lie inside the row and their number. w >= 2 * Radius.
template <int32_t Radius, class F>
inline void EdgeWindows(const uint16_t* cols, int32_t w, F&& f) {
    uint32_t left = 0, right = 0;
    for (int32_t k = 0; k < Radius; ++k) {
        left += cols[k];
        right += cols[w - 1 - k];
    }
    for (int32_t c = 0; c < Radius; ++c) {
        left += cols[c + Radius];
        right += cols[w - 1 - c - Radius];
        const uint32_t columns = static_cast<uint32_t>(Radius + 1 + c);
        f(c, left, columns);
        f(w - 1 - c, right, columns);
    }
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The running sums of the two box-mean filters (box_sums.h) in AVX2 vectors,
// for their AVX2 forms. Only files compiled for AVX2 include this header;
// everything here has internal linkage.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace quorvane {
namespace {

inline __m256i LoadWords(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void StoreWords(uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// 16 bytes widened to 16 lanes.
inline __m256i WidenBytes(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// cols[x] += add[x] - sub[x] for x < w (either row may be absent), 16 at a time.
inline void MoveColumnSums16(uint16_t* cols, const uint8_t* add, const uint8_t* sub, int32_t w) {
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        __m256i v = LoadWords(cols + x);
        if (add) v = _mm256_add_epi16(v, WidenBytes(add + x));
        if (sub) v = _mm256_sub_epi16(v, WidenBytes(sub + x));
        StoreWords(cols + x, v);
    }
    for (; x < w; ++x) cols[x] = static_cast<uint16_t>(cols[x] + (add ? add[x] : 0) - (sub ? sub[x] : 0));
}

// box[x] = cols[x - 1] + cols[x] + cols[x + 1] for x = 1 .. w - 2, 16 at a
// time (the last 16 again, overlapping); w >= 18.
inline void SumsOfThree16(const uint16_t* cols, int32_t w, uint16_t* box) {
    auto Three = [&](int32_t x) {
        StoreWords(box + x,
                   _mm256_add_epi16(_mm256_add_epi16(LoadWords(cols + x - 1), LoadWords(cols + x)), LoadWords(cols + x + 1)));
    };
    int32_t x = 1;
    for (; x + 16 <= w - 1; x += 16) Three(x);
    if (x < w - 1) Three(w - 17);
}

}  // namespace
}  // namespace quorvane

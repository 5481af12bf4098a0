// SPDX-License-Identifier: Apache-2.0
// The bit pre-filter of DetectMinutiae (detect_minutiae.cpp): the pixel rows
// of a block row as bits, and the pixels of its four rows with an odd
// crossing number. The plain form is in detect_minutiae.cpp, the AVX2 form in
// prefilter_avx2.cpp; both give the same bits, and the step takes the one of
// the process's SIMD path (core/simd_dispatch.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/simd_dispatch.h"

namespace quorvane {

inline constexpr size_t kMaxBitWords = 16;  // the pre-filter takes rows of up to 1024 pixels

// One image row as bits (bit x % 64 of word x / 64): pixels that are not
// ridge (bit 1 of the value set: 254, 255) and pixels that are exactly 0.
struct BitRow {
    uint64_t notRidge[kMaxBitWords];
    uint64_t zero[kMaxBitWords];
};

// The pre-filter of block row i: pixel rows 4i + first .. 4i + 5 into
// rows[first .. 5] (the rows before are in place), then the candidates of
// pixel rows 4i + 1 .. 4i + 4 into odd[0 .. 3] and their union into anyOdd.
struct PrefilterRows {
    const uint8_t* top;  // pixel row 4i, rows w apart
    int32_t w;
    size_t words;        // (w + 63) / 64, at most kMaxBitWords
    int32_t first;
    BitRow* rows;                   // six
    uint64_t (*odd)[kMaxBitWords];  // four
    uint64_t* anyOdd;
};

// False (and the candidates not worked out) when a row holds a value other
// than 0, 254 and 255.
bool PrefilterPlain(const PrefilterRows& p);
#if QUORVANE_HAVE_AVX2_PATH
bool PrefilterAvx2(const PrefilterRows& p);
#endif

}  // namespace quorvane

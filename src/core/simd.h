// SPDX-License-Identifier: Apache-2.0
// What the compiler and the target offer the library: whether the steps use
// their SSE2 forms, and the attributes the inner loops ask for.
//
// Every step that has an SSE2 form keeps its plain C++ form beside it as the
// reference; both give the same bytes. Building with -DQUORVANE_NO_SIMD (or
// for a target without SSE2, such as plain 32-bit x86) selects the plain forms.
#pragma once

#if !defined(QUORVANE_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define QUORVANE_SSE2 1
#endif

// A small helper of an inner loop that must be inlined whatever the
// compiler's own estimate says.
#if defined(__GNUC__)
#define QUORVANE_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define QUORVANE_ALWAYS_INLINE inline
#endif

#if QUORVANE_SSE2
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane::simd {

// Unaligned loads and stores of 16 and 8 bytes.
inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i Load8(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline void Store8(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }

// Copies n bytes between buffers that do not overlap; rows of 16 bytes or
// more 16 at a time (the last 16 overlapping), without a call.
inline void CopyRow(void* dst, const void* src, size_t n) {
    if (n < 16) {
        std::memcpy(dst, src, n);
        return;
    }
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (size_t x = 0; x + 16 <= n; x += 16) Store(d + x, Load(s + x));
    Store(d + n - 16, Load(s + n - 16));
}

inline __m128i Set16(int32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
inline __m128i Set8(int32_t v) { return _mm_set1_epi8(static_cast<char>(v)); }

}  // namespace quorvane::simd
#endif

// SPDX-License-Identifier: Apache-2.0
// MoveColumnSums and WindowSums in AVX2 vectors, eight column sums at a time,
// with the sums of the plain forms (tensor_window.cpp): the same 32-bit
// additions in another order. The last window sums of a row read the zero
// pads behind it. The build compiles this file alone for
// AVX2; the steps enter it only where the processor runs AVX2.
#include "image/tensor_window_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "image/tensor_window.h"

namespace quorvane {

namespace {

inline __m256i Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m256i Widen(const int16_t* p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The window sums of lanes k .. k + 7 (the pads hold the lanes beyond a row).
template <int32_t Radius>
inline __m256i Window(const int32_t* s, int32_t k) {
    __m256i a = Load(s + k - Radius);
    for (int32_t d = 1 - Radius; d <= Radius; ++d) a = _mm256_add_epi32(a, Load(s + k + d));
    return a;
}

inline __m256i WindowOfRadius(const int32_t* s, int32_t radius, int32_t k) {
    __m256i a = Load(s + k - radius);
    for (int32_t d = 1 - radius; d <= radius; ++d) a = _mm256_add_epi32(a, Load(s + k + d));
    return a;
}

// The last n - k (1 .. 7) lanes are stored alone.
inline void StoreFirst(int32_t* p, int32_t count, __m256i v) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    _mm256_maskstore_epi32(p, _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes), v);
}

template <int32_t Radius>
void Windows(const int32_t* s, int32_t n, int32_t* o) {
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) Store(o + k, Window<Radius>(s, k));
    if (k < n) StoreFirst(o + k, n - k, Window<Radius>(s, k));
}

void WindowsOfRadius(const int32_t* s, int32_t radius, int32_t n, int32_t* o) {
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) Store(o + k, WindowOfRadius(s, radius, k));
    if (k < n) StoreFirst(o + k, n - k, WindowOfRadius(s, radius, k));
}

}  // namespace

void MoveColumnSumsAvx2(int32_t* const* sums, const int16_t* const* enter, const int16_t* const* leave,
                        int32_t channels, int32_t n) {
    for (int32_t c = 0; c < channels; ++c) {
        int32_t* s = sums[c];
        const int16_t* in = enter[c];
        const int16_t* out = leave[c];
        int32_t j = 0;
        if (in != nullptr && out != nullptr) {
            for (; j + 8 <= n; j += 8)
                Store(s + j, _mm256_add_epi32(Load(s + j), _mm256_sub_epi32(Widen(in + j), Widen(out + j))));
            for (; j < n; ++j) s[j] += in[j] - out[j];
        } else if (in != nullptr) {
            for (; j + 8 <= n; j += 8) Store(s + j, _mm256_add_epi32(Load(s + j), Widen(in + j)));
            for (; j < n; ++j) s[j] += in[j];
        } else if (out != nullptr) {
            for (; j + 8 <= n; j += 8) Store(s + j, _mm256_sub_epi32(Load(s + j), Widen(out + j)));
            for (; j < n; ++j) s[j] -= out[j];
        }
    }
}

void WindowSumsAvx2(const int32_t* const* sums, int32_t channels, int32_t radius, int32_t j0, int32_t n,
                    int32_t* const* out) {
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t* s = sums[c] + j0;
        if (radius == 4)
            Windows<4>(s, n, out[c]);
        else if (radius == 3)
            Windows<3>(s, n, out[c]);
        else
            WindowsOfRadius(s, radius, n, out[c]);
    }
}

}  // namespace quorvane
#endif

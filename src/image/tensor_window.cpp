// SPDX-License-Identifier: Apache-2.0
// The column sums and window sums of both orientation steps: the plain forms,
// the reference of the AVX2 forms (tensor_window_avx2.cpp), and the choice
// between them (core/simd_dispatch.h).
#include "image/tensor_window.h"

#include "core/simd_dispatch.h"
#include "image/tensor_window_forms.h"

namespace quorvane {
namespace {

void MoveColumnSumsPlain(int32_t* const* sums, const int16_t* const* enter, const int16_t* const* leave,
                         int32_t channels, int32_t n) {
    for (int32_t c = 0; c < channels; ++c) {
        int32_t* s = sums[c];
        if (leave[c] != nullptr)
            for (int32_t j = 0; j < n; ++j) s[j] -= leave[c][j];
        if (enter[c] != nullptr)
            for (int32_t j = 0; j < n; ++j) s[j] += enter[c][j];
    }
}

// A running sum along the row: the pads make the ends no different.
void WindowSumsPlain(const int32_t* const* sums, int32_t channels, int32_t radius, int32_t j0, int32_t n,
                     int32_t* const* out) {
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t* s = sums[c] + j0;
        int32_t* o = out[c];
        int32_t sum = 0;
        for (int32_t k = -radius; k < radius; ++k) sum += s[k];
        for (int32_t k = 0; k < n; ++k) {
            sum += s[k + radius];
            o[k] = sum;
            sum -= s[k - radius];
        }
    }
}

struct MoveForms {
    using Form = void (*)(int32_t* const*, const int16_t* const*, const int16_t* const*, int32_t, int32_t);
    static constexpr Form plain = MoveColumnSumsPlain;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(MoveColumnSumsAvx2);
};

struct WindowForms {
    using Form = void (*)(const int32_t* const*, int32_t, int32_t, int32_t, int32_t, int32_t* const*);
    static constexpr Form plain = WindowSumsPlain;
    static constexpr Form sse2 = nullptr;
    static constexpr Form avx2 = QUORVANE_AVX2_FORM(WindowSumsAvx2);
};

}  // namespace

void MoveColumnSums(int32_t* const* sums, const int16_t* const* enter, const int16_t* const* leave, int32_t channels,
                    int32_t n) {
    SimdStep<MoveForms>::Run(sums, enter, leave, channels, n);
}

void WindowSums(const int32_t* const* sums, int32_t channels, int32_t radius, int32_t j0, int32_t n,
                int32_t* const* out) {
    SimdStep<WindowForms>::Run(sums, channels, radius, j0, n, out);
}

}  // namespace quorvane

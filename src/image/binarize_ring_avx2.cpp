// SPDX-License-Identifier: Apache-2.0
// One row of BinarizeByRing in AVX2 vectors (binarize_ring_forms.h), 32
// pixels at a time. The build compiles this file alone for AVX2; the step
// enters it only where the processor runs AVX2.
#include "image/binarize_ring_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

namespace quorvane {

void RingRowAvx2(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t* out) {
    if (w < 38) {
        RingRowSse2(up, mid, down, w, out);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    auto Load = [](const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    auto ThirtyTwo = [&](int32_t x) {
        __m256i lo = zero, hi = zero;
        for (const uint8_t* p : {up - 3, up, up + 3, mid - 3, mid + 3, down - 3, down, down + 3}) {
            const __m256i t = Load(p + x);
            lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(t, zero));
            hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(t, zero));
        }
        const __m256i c = Load(mid + x);
        const __m256i c8lo = _mm256_slli_epi16(_mm256_unpacklo_epi8(c, zero), 3);
        const __m256i c8hi = _mm256_slli_epi16(_mm256_unpackhi_epi8(c, zero), 3);
        const __m256i darkLo = _mm256_cmpgt_epi16(lo, c8lo), darkHi = _mm256_cmpgt_epi16(hi, c8hi);  // 8 p < ring
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x - 3),
                            _mm256_xor_si256(_mm256_packs_epi16(darkLo, darkHi), _mm256_set1_epi32(-1)));
    };
    int32_t x = 3;
    for (; x + 32 <= w - 3; x += 32) ThirtyTwo(x);
    if (x < w - 3) ThirtyTwo(w - 3 - 32);  // the last 32 again, overlapping
}

}  // namespace quorvane
#endif

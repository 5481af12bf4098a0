// SPDX-License-Identifier: Apache-2.0
// One row of BinarizeByRing in SSE2 vectors (binarize_ring_forms.h).
#include "image/binarize_ring_forms.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)
#include "core/simd.h"

namespace quorvane {

// One row of results for x = 3 .. w - 4 into out (out[x - 3]), as the plain
// loop, 16 at a time; w >= 22.
void RingRowSse2(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t* out) {
    if (w < 22) {
        RingRowPlain(up, mid, down, w, out);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    auto Sixteen = [&](int32_t x) {
        __m128i lo = zero, hi = zero;
        for (const uint8_t* p : {up - 3, up, up + 3, mid - 3, mid + 3, down - 3, down, down + 3}) {
            const __m128i t = simd::Load(p + x);
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(t, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(t, zero));
        }
        const __m128i c = simd::Load(mid + x);
        const __m128i c8lo = _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 3), c8hi = _mm_slli_epi16(_mm_unpackhi_epi8(c, zero), 3);
        const __m128i darkLo = _mm_cmpgt_epi16(lo, c8lo), darkHi = _mm_cmpgt_epi16(hi, c8hi);  // 8 p < ring
        simd::Store(out + x - 3, _mm_xor_si128(_mm_packs_epi16(darkLo, darkHi), _mm_set1_epi32(-1)));
    };
    int32_t x = 3;
    for (; x + 16 <= w - 3; x += 16) Sixteen(x);
    if (x < w - 3) Sixteen(w - 3 - 16);  // the last 16 again, overlapping
}

}  // namespace quorvane
#endif

// BinarizeByRing: a pixel at least as bright as the mean of the eight pixels
// three steps away (the corners and edge centres of a 7 x 7 square) is valley
// (255), a darker one ridge (0). The three outermost rows and columns become
// 255. Results wait in a ring of four rows so every comparison sees the image
// as it was before the step.
#include <cstring>

#include "core/simd.h"
#include "image/ridge_steps.h"
#include "image/step_scratch.h"

namespace quorvane {
namespace {

constexpr int32_t kRingRows = 4;

struct RingScratch {
    size_t rows, end;
    RingScratch(int32_t w, size_t begin) {
        ScratchCarver c(begin);
        rows = c.Take(kRingRows * static_cast<size_t>(w > 6 ? w - 6 : 0));
        end = c.next;
    }
};

#if QUORVANE_SSE2
// One row of results for x = 3 .. w - 4 into out (out[x - 3]), as the plain
// loop, 16 at a time; w >= 22.
void RingRowSse2(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t w, uint8_t* out) {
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
#endif

}  // namespace

size_t BinarizeByRingReach(int32_t w, int32_t h) {
    return HasBlockGrid(w, h) ? RingScratch(w, ExtractionLayout::For(MakeBlockGrid(w, h)).scratch).end : kNoFit;
}

void BinarizeByRing(ImagePlane grey, StepScratch scratch) {
    const int32_t w = grey.w, h = grey.h;
    if (!HasBlockGrid(w, h)) return;
    const RingScratch s(w, scratch.begin);
    if (!InsideArea(s.end)) return;
    uint8_t* image = grey.pixels;
    auto Row = [&](int32_t y) { return image + static_cast<ptrdiff_t>(y) * w; };
    if (w < 7 || h < 7) {  // no pixel has a whole ring: everything is frame
        std::memset(image, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
        return;
    }
    const int32_t inner = w - 6;
    uint8_t* ring = scratch.At<uint8_t>(s.rows);
    auto Slot = [&](int32_t y) { return ring + static_cast<ptrdiff_t>(y % kRingRows) * inner; };
    auto WriteBack = [&](int32_t y) {
        uint8_t* row = Row(y);
        std::memset(row, 255, 3);
        std::memcpy(row + 3, Slot(y), static_cast<size_t>(inner));
        std::memset(row + w - 3, 255, 3);
    };

    for (int32_t y = 3; y <= h - 4; ++y) {
        if (y - kRingRows >= 3) WriteBack(y - kRingRows);
        const uint8_t* up = Row(y - 3);
        const uint8_t* mid = Row(y);
        const uint8_t* down = Row(y + 3);
        uint8_t* out = Slot(y);
#if QUORVANE_SSE2
        if (w >= 22) {
            RingRowSse2(up, mid, down, w, out);
            continue;
        }
#endif
        for (int32_t x = 3; x <= w - 4; ++x) {
            // 16-bit sums (at most 8 * 255) so that the row vectorises.
            const uint16_t ringSum = static_cast<uint16_t>(up[x - 3] + up[x] + up[x + 3] + mid[x - 3] + mid[x + 3] +
                                                           down[x - 3] + down[x] + down[x + 3]);
            out[x - 3] = static_cast<uint16_t>(8 * mid[x]) >= ringSum ? 255 : 0;
        }
    }
    for (int32_t y = h - 4 - kRingRows + 1 < 3 ? 3 : h - 4 - kRingRows + 1; y <= h - 4; ++y) WriteBack(y);
    std::memset(Row(0), 255, 3 * static_cast<size_t>(w));
    std::memset(Row(h - 3), 255, 3 * static_cast<size_t>(w));
}

}  // namespace quorvane

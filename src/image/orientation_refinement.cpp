// RefineOrientationField: the orientation of every block measured again on
// the binary image, over a 7 x 7 block window, from gradient samples taken on
// a 3 x 3 binomial smoothing of the image. Background flags stay as they are.
#include <cstring>

#include "core/simd.h"
#include "image/ridge_steps.h"
#include "image/step_scratch.h"
#include "image/tensor_window.h"

namespace quorvane {
namespace {

constexpr int32_t kRadius = 3;  // 7 x 7 block windows
constexpr int32_t kRing = 2 * kRadius + 2;

struct RefinementScratch {
    size_t xx, yy, xy, sumXX, sumYY, sumXY, vertical, smoothed, end;
    RefinementScratch(const BlockGrid& g, size_t begin) {
        const size_t bw = static_cast<size_t>(g.bw);
        ScratchCarver c(begin);
        vertical = c.Take(2 * static_cast<size_t>(g.w));      // vertical [1 2 1] sums of one row
        smoothed = c.Take(5 * static_cast<size_t>(g.w));      // rows 4i..4i+4 of binomial means
        xx = c.Take(kRing * bw * 2);
        yy = c.Take(kRing * bw * 2);
        xy = c.Take(kRing * bw * 2);
        sumXX = c.Take(4 * bw);
        sumYY = c.Take(4 * bw);
        sumXY = c.Take(4 * bw);
        end = c.next;
    }
};

#if QUORVANE_SSE2
// The binomial means of one row (as the plain loops): the vertical [1 2 1]
// sums 16 at a time, then the horizontal [1 2 1] of them 8 at a time, the
// last of each overlapping; w >= 16.
void BinomialRowSse2(const uint8_t* mid, ptrdiff_t pw, int32_t w, uint16_t* vertical, uint8_t* b) {
    const __m128i zero = _mm_setzero_si128();
    auto Sixteen = [&](int32_t x) {
        const __m128i u = simd::Load(mid + x - pw), c = simd::Load(mid + x), d = simd::Load(mid + x + pw);
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero)),
                                         _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 1));
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero)),
                                         _mm_slli_epi16(_mm_unpackhi_epi8(c, zero), 1));
        simd::Store(vertical + x, lo);
        simd::Store(vertical + x + 8, hi);
    };
    for (int32_t x = 0; x + 16 <= w; x += 16) Sixteen(x);
    Sixteen(w - 16);
    const __m128i eight = simd::Set16(8);
    auto Eight = [&](int32_t x) {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(simd::Load(vertical + x - 1), simd::Load(vertical + x + 1)),
                                          _mm_add_epi16(_mm_slli_epi16(simd::Load(vertical + x), 1), eight));
        const __m128i q = _mm_srli_epi16(sum, 4);
        simd::Store8(b + x, _mm_packus_epi16(q, q));
    };
    int32_t x = 1;
    for (; x + 8 <= w - 1; x += 8) Eight(x);
    if (x < w - 1) Eight(w - 9);
}
#endif

#if QUORVANE_SSE2
// The samples of eight blocks side by side as 16-bit lanes: the byte at
// p, p + 4, .. p + 28 (every fourth byte, the pixel of each block).
inline __m128i EveryFourth(const uint8_t* p) {
    const __m128i low = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(simd::Load(p), low), _mm_and_si128(simd::Load(p + 16), low));
}

// RoundSixteenth of eight lanes (|g| <= 2040).
inline __m128i RoundSixteenth8(__m128i g) {
    const __m128i sign = _mm_srai_epi16(g, 15);
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(g, sign), sign), simd::Set16(8)), 4);
    return _mm_sub_epi16(_mm_xor_si128(r, sign), sign);
}

// The gradient products of blocks j .. j + 7 of a block row (none of them in
// the first or last block column), as the scalar loop: `mid` is the binomial
// row through the block centres, `top` and `bottom` the rows of the outer
// samples above and below (binomial, or raw in the first and last block row).
void Gradients8(const uint8_t* mid, ptrdiff_t pw, const uint8_t* top, const uint8_t* bottom, int32_t j,
                int16_t* xx, int16_t* yy, int16_t* xy) {
    const uint8_t* c = mid + 4 * j + 2;
    auto Q = [&](int32_t dx, int32_t dy) { return EveryFourth(c + dy * pw + dx); };
    const __m128i ul = Q(-1, -1), ur = Q(1, -1), dl = Q(-1, 1), dr = Q(1, 1);
    const __m128i left = Q(-2, 0), right = Q(2, 0);
    const __m128i up = EveryFourth(top + 4 * j + 2), down = EveryFourth(bottom + 4 * j + 2);
    auto Three = [](__m128i v) { return _mm_add_epi16(_mm_add_epi16(v, v), v); };
    const __m128i gx = RoundSixteenth8(_mm_add_epi16(
        _mm_add_epi16(Three(_mm_sub_epi16(Q(1, 0), Q(-1, 0))), _mm_sub_epi16(right, left)),
        _mm_sub_epi16(_mm_add_epi16(ur, dr), _mm_add_epi16(ul, dl))));
    const __m128i gy = RoundSixteenth8(_mm_add_epi16(
        _mm_add_epi16(Three(_mm_sub_epi16(Q(0, 1), Q(0, -1))), _mm_sub_epi16(down, up)),
        _mm_sub_epi16(_mm_add_epi16(dl, dr), _mm_add_epi16(ul, ur))));
    simd::Store(xx + j, _mm_mullo_epi16(gx, gx));
    simd::Store(yy + j, _mm_mullo_epi16(gy, gy));
    simd::Store(xy + j, _mm_mullo_epi16(gx, gy));
}
#endif

}  // namespace

size_t OrientationRefinementReach(int32_t w, int32_t h) {
    const BlockGrid g = MakeBlockGrid(w, h);
    return HasBlockGrid(w, h) ? RefinementScratch(g, ExtractionLayout::For(g).scratch).end : kNoFit;
}

void RefineOrientationField(ConstImagePlane binary, OrientationMap orientation, StepScratch scratch) {
    const BlockGrid& g = orientation.grid;
    const int32_t w = binary.w;
    if (!IsBlockGridOf(g, w, binary.h)) return;
    const RefinementScratch s(g, scratch.begin);
    if (!InsideArea(s.end)) return;
    const int32_t bw = g.bw, bh = g.bh;
    const size_t ubw = static_cast<size_t>(bw);
    const ptrdiff_t pw = w;
    const uint8_t* image = binary.pixels;
    uint8_t* map = orientation.blocks;
    const TensorRing tensor{scratch.At<int16_t>(s.xx),    scratch.At<int16_t>(s.yy),    scratch.At<int16_t>(s.xy),
                            scratch.At<int32_t>(s.sumXX), scratch.At<int32_t>(s.sumYY), scratch.At<int32_t>(s.sumXY),
                            bw,                           kRing};
    tensor.ClearSums();
    uint16_t* vertical = scratch.At<uint16_t>(s.vertical);
    uint8_t* smoothed = scratch.At<uint8_t>(s.smoothed);

    for (int32_t r = 0; r < bh + kRadius; ++r) {
        const int32_t old = r - 2 * kRadius - 1;
        if (old >= 0) tensor.Count(old, -1);
        if (r < bh) {
            const size_t k = tensor.Slot(r);
            // Binomial means (4 centre + 2 edge neighbours + corner neighbours
            // + 8) / 16 of rows 4r..4r+4, as the horizontal [1 2 1] of the
            // vertical [1 2 1] sums; the first and last of these rows only where
            // they have rows above and below (the samples there are raw).
            for (int32_t dy = 0; dy <= 4; ++dy) {
                const int32_t y = 4 * r + dy;
                if ((dy == 0 && r == 0) || (dy == 4 && r == bh - 1)) continue;
                const uint8_t* mid = image + static_cast<ptrdiff_t>(y) * pw;
#if QUORVANE_SSE2
                if (w >= 16) {
                    // Row 4r is the last row of the block row before.
                    if (dy == 0)
                        simd::CopyRow(smoothed, smoothed + 4 * pw, static_cast<size_t>(w));
                    else
                        BinomialRowSse2(mid, pw, w, vertical, smoothed + dy * pw);
                    continue;
                }
#endif
                for (int32_t x = 0; x < w; ++x)
                    vertical[x] = static_cast<uint16_t>(mid[x - pw] + 2 * mid[x] + mid[x + pw]);
                uint8_t* b = smoothed + dy * pw;
                for (int32_t x = 1; x + 1 < w; ++x)
                    b[x] = static_cast<uint8_t>((vertical[x - 1] + 2 * vertical[x] + vertical[x + 1] + 8) >> 4);
            }
            int32_t vectorFirst = bw, vectorEnd = bw;  // blocks done eight at a time
#if QUORVANE_SSE2
            if (w >= 16) {
                const uint8_t* mid = smoothed + 2 * pw;
                const uint8_t* rawMid = image + static_cast<ptrdiff_t>(4 * r + 2) * pw;
                const uint8_t* top = r == 0 ? rawMid - 2 * pw : mid - 2 * pw;
                const uint8_t* bottom = r == bh - 1 ? rawMid + 2 * pw : mid + 2 * pw;
                vectorFirst = vectorEnd = 1;
                for (; vectorEnd + 8 <= bw - 1; vectorEnd += 8)
                    Gradients8(mid, pw, top, bottom, vectorEnd, tensor.xx + k, tensor.yy + k, tensor.xy + k);
            }
#endif
            for (int32_t j = 0; j < bw; ++j) {
                if (j == vectorFirst) j = vectorEnd;
                if (j >= bw) break;
                const uint8_t* c = image + static_cast<ptrdiff_t>(4 * r + 2) * pw + 4 * j + 2;
                const uint8_t* b = smoothed + 2 * pw + 4 * j + 2;  // binomial mean at the centre
                auto Q = [&](int32_t dx, int32_t dy) { return static_cast<int32_t>(b[dy * pw + dx]); };
                // The outer samples of the first and last block row and column
                // use the raw pixel: their 3 x 3 neighbourhood may leave the image.
                const int32_t left = j == 0 ? c[-2] : Q(-2, 0);
                const int32_t right = j == bw - 1 ? c[2] : Q(2, 0);
                const int32_t top = r == 0 ? c[-2 * pw] : Q(0, -2);
                const int32_t bottom = r == bh - 1 ? c[2 * pw] : Q(0, 2);
                const int32_t ul = Q(-1, -1), ur = Q(1, -1), dl = Q(-1, 1), dr = Q(1, 1);
                const int32_t gx = RoundSixteenth(3 * (Q(1, 0) - Q(-1, 0)) + right - left + ur + dr - ul - dl);
                const int32_t gy = RoundSixteenth(3 * (Q(0, 1) - Q(0, -1)) + bottom - top + dl + dr - ul - ur);
                tensor.Put(k, j, gx, gy);
            }
            tensor.Count(r, 1);
        }
        const int32_t o = r - kRadius;
        if (o < 0) continue;
        uint8_t* out = map + static_cast<size_t>(o) * ubw;
        SlideTensorWindow<kRadius>(tensor, [&](int32_t j, int32_t sxx, int32_t syy, int32_t sxy) {
            out[j] = static_cast<uint8_t>((out[j] & kBackgroundBit) | QuantizeOrientation(sxx, syy, sxy));
        });
    }
}

}  // namespace quorvane

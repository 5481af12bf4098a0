// SPDX-License-Identifier: Apache-2.0
// ThinRidges' bit-mirror forms in SSE2 vectors, two 64-pixel words a vector;
// they decide as the plain forms in thinning.cpp.
#include "image/thinning_forms.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)
#include "core/simd.h"
#include "image/thinning_logic.h"
#include "image/thinning_sweep_body.h"

namespace quorvane::thinning {

namespace {

using simd::Load;
using simd::Store;

// 128 pixel bits with the operations of the thinning formulas.
struct Bits128 {
    __m128i v;
};
inline Bits128 operator|(Bits128 a, Bits128 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Bits128 operator&(Bits128 a, Bits128 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Bits128 AndNot(Bits128 a, Bits128 b) { return {_mm_andnot_si128(a.v, b.v)}; }

inline bool AllZero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }

// The words [p.high, q.low]: what a shift by one pixel carries across.
inline __m128i Across(__m128i p, __m128i q) { return _mm_or_si128(_mm_srli_si128(p, 8), _mm_slli_si128(q, 8)); }
// The pixels to the left (x - 1) and to the right (x + 1) of the 128 of q,
// with p and n the words before and after.
inline __m128i LeftOf(__m128i p, __m128i q) { return _mm_or_si128(_mm_slli_epi64(q, 1), _mm_srli_epi64(Across(p, q), 63)); }
inline __m128i RightOf(__m128i q, __m128i n) {
    return _mm_or_si128(_mm_srli_epi64(q, 1), _mm_slli_epi64(Across(q, n), 63));
}

// 2 words a vector, as the sweep of thinning_sweep_body.h takes them.
struct Bits128Lanes {
    static constexpr size_t kWords = 2;
    static Bits128 White() { return {_mm_set1_epi32(-1)}; }
    static Bits128 Load(const uint64_t* p) { return {thinning::Load(p)}; }
    static void Store(uint64_t* p, Bits128 v) { thinning::Store(p, v.v); }
    static bool AllZero(Bits128 v) { return thinning::AllZero(v.v); }
    static Bits128 LeftOf(Bits128 p, Bits128 q) { return {thinning::LeftOf(p.v, q.v)}; }
    static Bits128 RightOf(Bits128 q, Bits128 n) { return {thinning::RightOf(q.v, n.v)}; }
};

}  // namespace

// SubIterationBits with two words a vector; rows of an even number of words.
bool SubIterationBitsSse2(int32_t h, size_t words, int32_t table, uint8_t* flags, uint64_t* plane,
                          const uint64_t* decidable, uint64_t* copies[2]) {
    return SweepSubIteration<Bits128Lanes>(h, words, table, flags, plane, decidable, copies);
}

namespace {

// BuildPlane with the sign bit of 16 pixels a step (a white pixel, 255, has
// it set; the image is binary).
void BuildPlaneSse2(const uint8_t* image, int32_t w, int32_t h, uint64_t* plane) {
    const size_t words = WordsPerRow(w);
    auto Mask16 = [](const uint8_t* p) { return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(Load(p)))}; };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint64_t* out = plane + static_cast<size_t>(y) * words;
        int32_t x = 0;
        for (size_t k = 0; k < words; ++k) {
            if (x + 64 <= w) {  // a whole word from four masks
                out[k] = Mask16(row + x) | Mask16(row + x + 16) << 16 | Mask16(row + x + 32) << 32 |
                         Mask16(row + x + 48) << 48;
                x += 64;
                continue;
            }
            uint64_t bits = 0;  // the last, partial word; beyond the row: white
            int32_t i = 0;
            for (; x + i + 16 <= w; i += 16) bits |= Mask16(row + x + i) << i;
            for (; x + i < w; ++i) bits |= uint64_t{row[x + i] & 1u} << i;
            out[k] = bits | ~uint64_t{0} << i;
        }
    }
}

// WritePlane 16 pixels a step: each bit to a byte of 0 or 255.
void WritePlaneSse2(const uint64_t* plane, int32_t w, int32_t h, uint8_t* image) {
    const size_t words = WordsPerRow(w);
    const __m128i bitOfByte = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(w);
        const uint64_t* in = plane + static_cast<size_t>(y) * words;
        int32_t x = 0;
        for (; x + 16 <= w; x += 16) {
            const uint32_t bits = static_cast<uint32_t>(in[static_cast<size_t>(x) / 64] >> (x % 64)) & 0xFFFFu;
            __m128i v = simd::Set16(static_cast<int32_t>(bits));  // bytes: low, high, low, high ..
            v = _mm_unpacklo_epi8(v, v);                          // low, low, high, high ..
            v = _mm_unpacklo_epi16(v, v);                         // low x 4, high x 4 ..
            v = _mm_unpacklo_epi32(v, v);                         // low x 8, high x 8
            Store(row + x, _mm_cmpeq_epi8(_mm_and_si128(v, bitOfByte), bitOfByte));
        }
        for (; x < w; ++x)
            row[x] = static_cast<uint8_t>(0u - ((in[static_cast<size_t>(x) / 64] >> (x % 64)) & 1u));
    }
}

}  // namespace

void ThinBitMirrorSse2(BitMirror& m) {
    BuildPlaneSse2(m.image, m.w, m.h, m.plane);
    const size_t words = WordsPerRow(m.w);
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        bool changed;
        if (words % 2 == 0) {
            changed = SubIterationBitsSse2(m.h, words, 0, m.flags[0], m.plane, m.decidable, m.copies);
            changed = SubIterationBitsSse2(m.h, words, 1, m.flags[1], m.plane, m.decidable, m.copies) || changed;
        } else {
            changed = SubIterationBits(m.w, m.h, 0, m.flags[0], m.plane, m.decidable, m.copies);
            changed = SubIterationBits(m.w, m.h, 1, m.flags[1], m.plane, m.decidable, m.copies) || changed;
        }
        if (!changed) break;
    }
    WritePlaneSse2(m.plane, m.w, m.h, m.image);
}

}  // namespace quorvane::thinning
#endif

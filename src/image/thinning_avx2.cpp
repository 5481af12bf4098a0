// SPDX-License-Identifier: Apache-2.0
// ThinRidges' bit-mirror form in AVX2 vectors, four 64-pixel words a vector
// (a row of the working width is one vector); it decides as the plain form in
// thinning.cpp. Rows of other word counts take the SSE2 or plain
// sub-iterations. The build compiles this file alone for AVX2; ThinRidges
// enters it only where the processor runs AVX2.
#include "image/thinning_forms.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "image/thinning_logic.h"
#include "image/thinning_sweep_body.h"

namespace quorvane::thinning {

namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// 256 pixel bits with the operations of the thinning formulas.
struct Bits256 {
    __m256i v;
};
inline Bits256 operator|(Bits256 a, Bits256 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline Bits256 operator&(Bits256 a, Bits256 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Bits256 AndNot(Bits256 a, Bits256 b) { return {_mm256_andnot_si256(a.v, b.v)}; }

inline bool AllZero(__m256i v) { return _mm256_testz_si256(v, v) != 0; }

// The pixels to the left (x - 1) of the 256 of q, with p the words before:
// each word shifted up by one, its lowest bit from the word before it.
inline __m256i LeftOf(__m256i p, __m256i q) {
    const __m256i before = _mm256_alignr_epi8(q, _mm256_permute2x128_si256(p, q, 0x21), 8);  // p3 q0 q1 q2
    return _mm256_or_si256(_mm256_slli_epi64(q, 1), _mm256_srli_epi64(before, 63));
}
// The pixels to the right (x + 1), with n the words after.
inline __m256i RightOf(__m256i q, __m256i n) {
    const __m256i after = _mm256_alignr_epi8(_mm256_permute2x128_si256(q, n, 0x21), q, 8);  // q1 q2 q3 n0
    return _mm256_or_si256(_mm256_srli_epi64(q, 1), _mm256_slli_epi64(after, 63));
}

// 4 words a vector, as the sweep of thinning_sweep_body.h takes them.
struct Bits256Lanes {
    static constexpr size_t kWords = 4;
    static Bits256 White() { return {_mm256_set1_epi32(-1)}; }
    static Bits256 Load(const uint64_t* p) { return {thinning::Load(p)}; }
    static void Store(uint64_t* p, Bits256 v) { thinning::Store(p, v.v); }
    static bool AllZero(Bits256 v) { return thinning::AllZero(v.v); }
    static Bits256 LeftOf(Bits256 p, Bits256 q) { return {thinning::LeftOf(p.v, q.v)}; }
    static Bits256 RightOf(Bits256 q, Bits256 n) { return {thinning::RightOf(q.v, n.v)}; }
};

// SubIterationBits with four words a vector; rows of a multiple of four words.
bool SubIterationBitsAvx2(int32_t h, size_t words, int32_t table, uint8_t* flags, uint64_t* plane,
                          const uint64_t* decidable, uint64_t* copies[2]) {
    return SweepSubIteration<Bits256Lanes>(h, words, table, flags, plane, decidable, copies);
}

// The bit mirror from the sign bit of 32 pixels a step (a white pixel, 255,
// has it set; the image is binary).
void BuildPlaneAvx2(const uint8_t* image, int32_t w, int32_t h, uint64_t* plane) {
    const size_t words = WordsPerRow(w);
    auto Mask32 = [](const uint8_t* p) { return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(Load(p)))}; };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint64_t* out = plane + static_cast<size_t>(y) * words;
        int32_t x = 0;
        for (size_t k = 0; k < words; ++k) {
            if (x + 64 <= w) {  // a whole word from two masks
                out[k] = Mask32(row + x) | Mask32(row + x + 32) << 32;
                x += 64;
                continue;
            }
            uint64_t bits = 0;  // the last, partial word; beyond the row: white
            int32_t i = 0;
            for (; x + i + 32 <= w; i += 32) bits |= Mask32(row + x + i) << i;
            for (; x + i < w; ++i) bits |= uint64_t{row[x + i] & 1u} << i;
            out[k] = bits | ~uint64_t{0} << i;
        }
    }
}

// The image from the bit mirror 32 pixels a step: each bit to a byte of 0 or 255.
void WritePlaneAvx2(const uint64_t* plane, int32_t w, int32_t h, uint8_t* image) {
    const size_t words = WordsPerRow(w);
    const __m256i byteOfBit = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                               2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bitOfByte = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201ull));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(w);
        const uint64_t* in = plane + static_cast<size_t>(y) * words;
        int32_t x = 0;
        for (; x + 32 <= w; x += 32) {
            const uint32_t bits = static_cast<uint32_t>(in[static_cast<size_t>(x) / 64] >> (x % 64));
            const __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int32_t>(bits)), byteOfBit);
            Store(row + x, _mm256_cmpeq_epi8(_mm256_and_si256(v, bitOfByte), bitOfByte));
        }
        for (; x < w; ++x)
            row[x] = static_cast<uint8_t>(0u - ((in[static_cast<size_t>(x) / 64] >> (x % 64)) & 1u));
    }
}

}  // namespace

void ThinBitMirrorAvx2(BitMirror& m) {
    BuildPlaneAvx2(m.image, m.w, m.h, m.plane);
    const size_t words = WordsPerRow(m.w);
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        bool changed;
        if (words % 4 == 0) {
            changed = SubIterationBitsAvx2(m.h, words, 0, m.flags[0], m.plane, m.decidable, m.copies);
            changed = SubIterationBitsAvx2(m.h, words, 1, m.flags[1], m.plane, m.decidable, m.copies) || changed;
        } else if (words % 2 == 0) {
            changed = SubIterationBitsSse2(m.h, words, 0, m.flags[0], m.plane, m.decidable, m.copies);
            changed = SubIterationBitsSse2(m.h, words, 1, m.flags[1], m.plane, m.decidable, m.copies) || changed;
        } else {
            changed = SubIterationBits(m.w, m.h, 0, m.flags[0], m.plane, m.decidable, m.copies);
            changed = SubIterationBits(m.w, m.h, 1, m.flags[1], m.plane, m.decidable, m.copies) || changed;
        }
        if (!changed) break;
    }
    WritePlaneAvx2(m.plane, m.w, m.h, m.image);
}

}  // namespace quorvane::thinning
#endif

// SPDX-License-Identifier: Apache-2.0
// The pair generation of BuildPairTable with AVX2 kernels: the neighbour
// rows, their eighth smallest distances and the thinning masks 16 columns at
// a time (the rows are 64 columns wide, so blocks past the list read far
// points). The build compiles this file alone for AVX2; BuildPairTable
// enters it only where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

#include "match/build_pair_table_body.h"
#include "match/build_pair_table_forms.h"

namespace quorvane {

namespace {

inline __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The 16 lanes of a 16-bit mask as 16 bits.
// (The packed bytes of lanes 0..7 and 8..15 are the first quadwords of the
// two halves.)
inline uint32_t Bits16(__m256i m) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(m, m), 0x08);
    return static_cast<uint32_t>(_mm256_movemask_epi8(packed)) & 0xFFFFu;
}
// The 32 lanes of two 16-bit masks as 32 bits.
inline uint32_t Bits32(__m256i m0, __m256i m1) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(m0, m1), 0xD8)));
}

struct Avx2Kernels {
    static constexpr bool kListsPairs = true;  // pairs made eight at a time (MakePairs)

    template <int blocks>
    static uint64_t ComputeRow(MatcherScratch& s, int j) {
        static_assert(16 * ((blocks + 1) / 2) <= kRowWidth, "the rows hold every block of 16");
        uint64_t mask = 0;
        int16_t* const row = s.distance[j];
        const __m256i xj = _mm256_set1_epi16(s.x[j]), yj = _mm256_set1_epi16(s.y[j]);
        const __m256i lo = _mm256_set1_epi16(-kAxisClamp), hi = _mm256_set1_epi16(kAxisClamp);
        const __m256i minD = _mm256_set1_epi16(kMinSquaredDistance - 1);
        const __m256i maxD = _mm256_set1_epi16(kMaxSquaredDistance + 1);
        const __m256i none = _mm256_set1_epi16(kNoLink);
        for (int b = 0; 8 * b < 8 * blocks; b += 2) {
            __m256i dx = _mm256_subs_epi16(Load(s.x + 8 * b), xj);
            __m256i dy = _mm256_subs_epi16(Load(s.y + 8 * b), yj);
            dx = _mm256_min_epi16(_mm256_max_epi16(dx, lo), hi);
            dy = _mm256_min_epi16(_mm256_max_epi16(dy, lo), hi);
            const __m256i d2 = _mm256_add_epi16(_mm256_mullo_epi16(dx, dx), _mm256_mullo_epi16(dy, dy));
            const __m256i link = _mm256_and_si256(_mm256_cmpgt_epi16(d2, minD), _mm256_cmpgt_epi16(maxD, d2));
            Store(row + 8 * b, _mm256_blendv_epi8(none, d2, link));
            mask |= uint64_t{Bits16(link)} << (8 * b);
        }
        return blocks < 8 ? mask & ((uint64_t{1} << (8 * blocks)) - 1) : mask;
    }

    // 16 rows at a time: the matrix is symmetric, so the columns of 16
    // consecutive rows are read as rows, and each column is inserted into the
    // lane-wise sorted list of the 8 smallest so far.
    template <int blocks>
    static void EighthSmallest(MatcherScratch& s, int n) {
        for (int b = 0; b < blocks; b += 2) {
            __m256i sorted[kMaxNeighbours];
            for (__m256i& v : sorted) v = _mm256_set1_epi16(kNoLink);
            for (int k = 0; k < n; ++k) {
                const __m256i v = Load(s.distance[k] + 8 * b);
                for (int i = kMaxNeighbours - 1; i > 0; --i)
                    sorted[i] = _mm256_max_epi16(sorted[i - 1], _mm256_min_epi16(sorted[i], v));
                sorted[0] = _mm256_min_epi16(sorted[0], v);
            }
            Store(s.eighth + 8 * b, sorted[kMaxNeighbours - 1]);
        }
    }

    template <int blocks>
    static uint64_t MaskBelow(const MatcherScratch& s, int j, int32_t limit) {
        uint64_t mask = 0;
        const int16_t* const row = s.distance[j];
        const __m256i l = _mm256_set1_epi16(static_cast<int16_t>(limit));
        // 32 columns while more than 16 remain, then 16.
        for (int b = 0; b < blocks;) {
            const __m256i below = _mm256_cmpgt_epi16(l, Load(row + 8 * b));
            if (b + 2 < blocks) {
                mask |= uint64_t{Bits32(below, _mm256_cmpgt_epi16(l, Load(row + 8 * b + 16)))} << (8 * b);
                b += 4;
            } else {
                mask |= uint64_t{Bits16(below)} << (8 * b);
                b += 2;
            }
        }
        return blocks < 8 ? mask & ((uint64_t{1} << (8 * blocks)) - 1) : mask;
    }

    // The pairs as MakePair reads them, noted while the rows are thinned:
    // ends j | k << 8 | direction of j << 16 | direction of k << 24, and the
    // positions of both minutiae as x | y << 16 (16 bits each, as the rows
    // hold them); zeros up to the next multiple of 8. What a minutia gives
    // is looked up in column and position.
    struct PairList {
        uint32_t column[kMaxMinutiae];  // k << 8 | direction << 24
        int32_t position[kRowWidth];    // x | y << 16
        alignas(32) uint32_t ends[kMaxPairs + 8];
        alignas(32) int32_t from[kMaxPairs + 8];
        alignas(32) int32_t to[kMaxPairs + 8];

        void Open(const MatcherScratch& s, const MinutiaList& list, int n) {
            for (int k = 0; k < n; ++k)
                column[k] = static_cast<uint32_t>(k) << 8 | uint32_t{list.minutiae[k].direction} << 24;
            for (int i = 0; i < kRowWidth; i += 16) {
                const __m256i x = Load(s.x + i), y = Load(s.y + i);
                const __m256i lo = _mm256_unpacklo_epi16(x, y), hi = _mm256_unpackhi_epi16(x, y);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(position + i), _mm256_permute2x128_si256(lo, hi, 0x20));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(position + i + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
            }
        }
        QUORVANE_ALWAYS_INLINE void Note(int32_t p, int j, int k) {
            ends[p] = column[j] >> 8 | column[k];
            from[p] = position[j];
            to[p] = position[k];
        }
        void Close(int32_t pairs) {
            for (int32_t p = pairs; p < (pairs + 7) / 8 * 8; ++p) {
                ends[p] = 0;
                from[p] = to[p] = 0;
            }
        }
    };

    // MakePair for the listed pairs, eight at a time in 32-bit lanes: the
    // segment's components and squared length from the two positions, the
    // first-quadrant angle gathered from AngleTable and folded by the signs
    // as kQuadrantFold does, the length as the truncated root in floats (the
    // squares are below 2^24, and the root of a non-square lies at least
    // 1/250 below the next integer, so it is floor(sqrt) exactly, as
    // PairLength), the two angles brought into 0..239 by two unsigned minima
    // each (WrapSmall of -255..239 and -135..359). (AVX2 gathers are slow on
    // the processors at hand: the one table read is the only gather.)
    static void MakePairs(const PairList& listed, int32_t pairs, PairEntry* out) {
        const int* const angles = reinterpret_cast<const int*>(AngleTable);
        const __m256i byte = _mm256_set1_epi32(0xFF);
        const __m256i turn = _mm256_set1_epi32(240), half = _mm256_set1_epi32(120);
        for (int32_t p = 0; p < pairs; p += 8) {
            const __m256i item = _mm256_load_si256(reinterpret_cast<const __m256i*>(listed.ends + p));
            // dx in the low 16 bits, dy in the high (both within 120).
            const __m256i d = _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(listed.to + p)),
                                               _mm256_load_si256(reinterpret_cast<const __m256i*>(listed.from + p)));
            const __m256i j = _mm256_and_si256(item, byte);
            const __m256i k = _mm256_and_si256(_mm256_srli_epi32(item, 8), byte);
            const __m256i dirJ = _mm256_and_si256(_mm256_srli_epi32(item, 16), byte);
            const __m256i dirK = _mm256_srli_epi32(item, 24);
            const __m256i d2 = _mm256_madd_epi16(d, d);
            const __m256i dx = _mm256_srai_epi32(_mm256_slli_epi32(d, 16), 16), dy = _mm256_srai_epi32(d, 16);
            const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(_mm256_abs_epi32(dy), 7), _mm256_abs_epi32(dx));
            const __m256i e = _mm256_and_si256(_mm256_i32gather_epi32(angles, at, 1), byte);
            // e or -e by the sign of dy; from there e, 240 - e (0 for e = 0)
            // where dx > 0, else 120 - e, 120 + e.
            const __m256i below = _mm256_srai_epi32(dy, 31);
            const __m256i signedE = _mm256_sub_epi32(_mm256_xor_si256(e, below), below);
            const __m256i right = _mm256_add_epi32(signedE, _mm256_and_si256(turn, _mm256_srai_epi32(signedE, 31)));
            const __m256i f = _mm256_blendv_epi8(_mm256_sub_epi32(half, signedE), right,
                                                 _mm256_cmpgt_epi32(dx, _mm256_setzero_si256()));
            const __m256i length = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(d2)));
            const auto fold = [&](__m256i v) {  // 0..719 less a multiple of 240 into 0..239
                v = _mm256_min_epu32(v, _mm256_sub_epi32(v, turn));
                return _mm256_min_epu32(v, _mm256_sub_epi32(v, turn));
            };
            const __m256i first = fold(_mm256_sub_epi32(_mm256_add_epi32(f, _mm256_set1_epi32(480)), dirJ));
            const __m256i second = fold(_mm256_sub_epi32(_mm256_add_epi32(f, _mm256_set1_epi32(360)), dirK));
            // The six bytes of each entry as the low 48 bits of 64.
            const __m256i a = _mm256_or_si256(_mm256_or_si256(j, _mm256_slli_epi32(k, 8)),
                                              _mm256_or_si256(_mm256_slli_epi32(length, 16), _mm256_slli_epi32(f, 24)));
            const __m256i b = _mm256_or_si256(first, _mm256_slli_epi32(second, 8));
            const __m256i lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
            const __m256i w0 = _mm256_permute2x128_si256(lo, hi, 0x20), w1 = _mm256_permute2x128_si256(lo, hi, 0x31);
            unsigned char* const to = reinterpret_cast<unsigned char*>(out + p);
            if (pairs - p > 8) {
                // Eight bytes an entry, in order: each entry's two extra bytes
                // the next one overwrites, and the ninth entry overwrites the
                // last two.
                const __m128i q0 = _mm256_castsi256_si128(w0), q1 = _mm256_extracti128_si256(w0, 1);
                const __m128i q2 = _mm256_castsi256_si128(w1), q3 = _mm256_extracti128_si256(w1, 1);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to), q0);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 6), _mm_unpackhi_epi64(q0, q0));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 12), q1);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 18), _mm_unpackhi_epi64(q1, q1));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 24), q2);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 30), _mm_unpackhi_epi64(q2, q2));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 36), q3);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 42), _mm_unpackhi_epi64(q3, q3));
            } else {
                alignas(32) uint64_t words[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(words), w0);
                _mm256_store_si256(reinterpret_cast<__m256i*>(words + 4), w1);
                const int32_t count = pairs - p;
                for (int32_t q = 0; q < count; ++q) std::memcpy(to + 6 * q, &words[q], 6);
            }
        }
    }
};

}  // namespace

int32_t GeneratePairsAvx2(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    return GeneratePairsOf<Avx2Kernels>(s, list, n, out);
}

}  // namespace quorvane
#endif

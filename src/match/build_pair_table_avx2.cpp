// SPDX-License-Identifier: Apache-2.0
// The pair generation of BuildPairTable with AVX2 kernels: the neighbour
// rows, their eighth smallest distances and the thinning masks 16 columns at
// a time (the rows are 64 columns wide, so blocks past the list read far
// points). The build compiles this file alone for AVX2; BuildPairTable
// enters it only where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "match/build_pair_table_body.h"
#include "match/build_pair_table_forms.h"

namespace quorvane {

namespace {

inline __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The 16 lanes of a 16-bit mask as 16 bits.
inline uint32_t Bits16(__m256i m) {
    const uint32_t bytes = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(m, m)));
    return (bytes & 0xFFu) | ((bytes >> 8) & 0xFF00u);
}
// The 32 lanes of two 16-bit masks as 32 bits.
inline uint32_t Bits32(__m256i m0, __m256i m1) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(m0, m1), 0xD8)));
}

struct Avx2Kernels {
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
};

}  // namespace

int32_t GeneratePairsAvx2(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    return GeneratePairsOf<Avx2Kernels>(s, list, n, out);
}

}  // namespace quorvane
#endif

// SPDX-License-Identifier: Apache-2.0
// The pair generation of BuildPairTable with SSE2 kernels: the neighbour
// rows, their eighth smallest distances and the thinning masks 8 columns at a
// time.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_SSE2_PATH && defined(__SSE2__)
#include <emmintrin.h>

#include "match/build_pair_table_body.h"
#include "match/build_pair_table_forms.h"

namespace quorvane {

namespace {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

struct Sse2Kernels {
    static constexpr bool kListsPairs = false;  // pairs made one at a time (MakePair)

    template <int blocks>
    static uint64_t ComputeRow(MatcherScratch& s, int j) {
        uint64_t mask = 0;
        int16_t* const row = s.distance[j];
        const __m128i xj = _mm_set1_epi16(s.x[j]), yj = _mm_set1_epi16(s.y[j]);
        const __m128i lo = _mm_set1_epi16(-kAxisClamp), hi = _mm_set1_epi16(kAxisClamp);
        const __m128i minD = _mm_set1_epi16(kMinSquaredDistance - 1), maxD = _mm_set1_epi16(kMaxSquaredDistance + 1);
        const __m128i none = _mm_set1_epi16(kNoLink);
        for (int b = 0; b < blocks; ++b) {
            __m128i dx = _mm_subs_epi16(Load(s.x + 8 * b), xj);
            __m128i dy = _mm_subs_epi16(Load(s.y + 8 * b), yj);
            dx = _mm_min_epi16(_mm_max_epi16(dx, lo), hi);
            dy = _mm_min_epi16(_mm_max_epi16(dy, lo), hi);
            const __m128i d2 = _mm_add_epi16(_mm_mullo_epi16(dx, dx), _mm_mullo_epi16(dy, dy));
            const __m128i link = _mm_and_si128(_mm_cmpgt_epi16(d2, minD), _mm_cmplt_epi16(d2, maxD));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 8 * b),
                            _mm_or_si128(_mm_and_si128(link, d2), _mm_andnot_si128(link, none)));
            const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(link, _mm_setzero_si128())));
            mask |= uint64_t{bits & 0xFFu} << (8 * b);
        }
        return mask;
    }

    // 8 rows at a time: the matrix is symmetric, so the columns of 8
    // consecutive rows are read as rows, and each column is inserted into the
    // lane-wise sorted list of the 8 smallest so far.
    template <int blocks>
    static void EighthSmallest(MatcherScratch& s, int n) {
        for (int b = 0; b < blocks; ++b) {
            __m128i sorted[kMaxNeighbours];
            for (__m128i& v : sorted) v = _mm_set1_epi16(kNoLink);
            for (int k = 0; k < n; ++k) {
                const __m128i v = Load(s.distance[k] + 8 * b);
                // Insertion: new[i] = max(old[i - 1], min(old[i], v)), new[0] = min(old[0], v).
                for (int i = kMaxNeighbours - 1; i > 0; --i)
                    sorted[i] = _mm_max_epi16(sorted[i - 1], _mm_min_epi16(sorted[i], v));
                sorted[0] = _mm_min_epi16(sorted[0], v);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s.eighth + 8 * b), sorted[kMaxNeighbours - 1]);
        }
    }

    template <int blocks>
    static uint64_t MaskBelow(const MatcherScratch& s, int j, int32_t limit) {
        uint64_t mask = 0;
        const int16_t* const row = s.distance[j];
        const __m128i l = _mm_set1_epi16(static_cast<int16_t>(limit));
        for (int b = 0; b < blocks; b += 2) {
            const __m128i c0 = _mm_cmplt_epi16(Load(row + 8 * b), l);
            const __m128i c1 = _mm_cmplt_epi16(Load(row + 8 * b + 8), l);
            mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(c0, c1)))} << (8 * b);
        }
        if (blocks < 8) mask &= (uint64_t{1} << (8 * blocks)) - 1;
        return mask;
    }
};

}  // namespace

int32_t GeneratePairsSse2(MatcherScratch& s, const MinutiaList& list, int n, PairEntry* out) {
    return GeneratePairsOf<Sse2Kernels>(s, list, n, out);
}

}  // namespace quorvane
#endif

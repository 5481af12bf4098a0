// SPDX-License-Identifier: Apache-2.0
// ScorePacked, AVX2 form: candidate sets 256 bits at a time, candidates
// scored 16 at a time, the rotation histogram smoothed 8 bins at a time.
// The build compiles this file alone for AVX2; ScorePacked enters it only
// where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "match/candidate_scores_avx2.h"
#include "match/score_packed_body.h"
#include "match/score_packed_forms.h"

namespace quorvane {
namespace {

// Supplies the 256-bit kernels that ScoreBody is instantiated with; the order of the matching
// steps is set there. For one packed reference it runs MinutiaSets on the minutiae, PairSets and
// EntryFeatures on the pairs, ScoreCandidates on each batch, KeysSet once the batches are done,
// and RotationPeak after the correspondences have voted. The kernels keep no state between calls
// and write to the caller's buffers. Load needs an address that is a multiple of 32, so the
// tables, sets and keys passed in must be aligned to that.
inline __m256i Load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }

struct Avx2Kernels {
    // Type, spread and period in bytes 0..2, so that two of them interleave
    // into the bytes of PairFeatures 3..8 by one unpack.
    static uint64_t MinutiaFeature(uint32_t type, uint32_t spread, uint32_t period) {
        return type | spread << 8 | period << 16;
    }
    static void EntryFeatures(PairFeatures& out, uint32_t pairPart, uint64_t first, uint64_t second) {
        const __m128i ends = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)),
                                               _mm_cvtsi32_si128(static_cast<int>(second)));
        _mm_store_si128(reinterpret_cast<__m128i*>(&out),
                        _mm_or_si128(_mm_slli_si128(ends, 3), _mm_cvtsi32_si128(static_cast<int>(pairPart))));
    }

    static void MinutiaSets(const ProbeSide& probe, uint32_t spread, uint32_t period, AngleSets& out) {
        const AngleSets& s = probe.nearSpread[spread];
        const AngleSets& q = probe.nearPeriod[period];
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.first), _mm256_and_si256(Load(s.first), Load(q.first)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.second), _mm256_and_si256(Load(s.second), Load(q.second)));
    }

    static uint32_t PairSets(const ProbeSide& probe, uint32_t length, uint32_t a, uint32_t b, const AngleSets& first,
                             const AngleSets& second, uint64_t* sets) {
        const AngleSets& na = probe.nearAngle[a];
        const AngleSets& nb = probe.nearAngle[b];
        const __m256i l = Load(probe.nearLength[length]);
        // f meets the reference pair as stored, its first minutia with the probe pair's first; r
        // swaps the ends, so b and second go with the probe pair's first. Length is the same in
        // both directions, so l serves both.
        const __m256i f = _mm256_and_si256(_mm256_and_si256(_mm256_and_si256(Load(na.first), Load(nb.second)), l),
                                           _mm256_and_si256(Load(first.first), Load(second.second)));
        const __m256i r = _mm256_and_si256(_mm256_and_si256(_mm256_and_si256(Load(nb.first), Load(na.second)), l),
                                           _mm256_and_si256(Load(second.first), Load(first.second)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(sets), f);
        _mm256_store_si256(reinterpret_cast<__m256i*>(sets + 4), r);
        const __m256i zero = _mm256_setzero_si256();
        const auto empty = [zero](__m256i v) {
            return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(v, zero))));
        };
        // empty gives one bit for each zero 64-bit lane. With only word 2 of f filled and r all
        // zero it yields 0xB and 0xF, together 0xFB, and 0x04 is returned. BodyGather takes a
        // word's lowest bit before it tests for zero, so an empty word must not be flagged.
        return ~(empty(f) | empty(r) << 4) & 0xFFu;
    }

    static void KeysSet(const int32_t* keys, int32_t count, uint64_t* set) {
        const __m256i zero = _mm256_setzero_si256();
        for (int k = 0; k < kPairSetWords; ++k) set[k] = 0;
        for (int32_t i = 0; i < count; i += 8) {
            const __m256i z = _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(keys + i)), zero);
            const uint64_t bits = ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(z))) & 0xFFu;
            set[i >> 6] |= bits << (i & 63);
        }
        // Clears the bits of the last group that lie past count: for 70 keys the group at 64
        // covers 64..71 and the mask 0x3F keeps 64..69. A count of 256 skips this, as set[4] would
        // be past the end.
        if (count & 63) set[count >> 6] &= (uint64_t{1} << (count & 63)) - 1;
    }

    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        ScoreCandidatesAvx2(candidates, count, entries, probes, probeKeys, entryKeys);
    }

    static int32_t RotationPeak(const int32_t* padded) {
        alignas(32) int32_t smoothed[240];
        __m256i best = _mm256_setzero_si256();
        const auto at = [padded](int32_t n) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded + n)); };
        for (int32_t n = 0; n < 240; n += 8) {
            // Weights 1, 2, 4, 8, 16, 8, 4, 2, 1 centred on padded[n + 4], which is bin n. A lone
            // vote of 10 in bin 50 gives 160 there, 80 in bins 49 and 51, and 10 in 46 and 54.
            const __m256i v = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_add_epi32(at(n), at(n + 8)),
                                 _mm256_slli_epi32(_mm256_add_epi32(at(n + 1), at(n + 7)), 1)),
                _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(_mm256_add_epi32(at(n + 2), at(n + 6)), 2),
                                                  _mm256_slli_epi32(_mm256_add_epi32(at(n + 3), at(n + 5)), 3)),
                                 _mm256_slli_epi32(at(n + 4), 4)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(smoothed + n), v);
            best = _mm256_max_epi32(best, v);
        }
        // Folds the 128-bit halves, then the 64-bit halves, then neighbours, so that every lane
        // ends with the overall maximum for the comparison below.
        best = _mm256_max_epi32(best, _mm256_permute2x128_si256(best, best, 1));
        best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
        for (int32_t n = 0; n < 240; n += 8) {
            const uint32_t mask = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi32(Load(smoothed + n), best)));
            // A matching lane sets four mask bits: with n = 16 and lane 3 the first match, the
            // lowest set bit is 12 and bin 19 is returned. A tie goes to the lowest bin, as in
            // PlainKernels.
            if (mask) return n + BodyCountTrailing(mask) / 4;
        }
        return 0;
    }
};

}  // namespace

int32_t ScorePackedAvx2(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, int32_t floor) {
    return ScoreBody<Avx2Kernels>(probe, packed, scratch, floor);
}

}  // namespace quorvane
#endif

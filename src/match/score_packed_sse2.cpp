// SPDX-License-Identifier: Apache-2.0
// ScorePacked, SSE2 form: candidate sets 128 bits at a time, candidates
// scored 8 at a time, the rotation histogram smoothed 4 bins at a time.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_SSE2_PATH
#include <emmintrin.h>

#include "match/candidate_scores_sse2.h"
#include "match/score_packed_body.h"
#include "match/score_packed_forms.h"

namespace quorvane {
namespace {

// Supplies ScoreBody with kernels built from 128-bit registers, so a set of four 64-bit words
// takes two registers and a reference pair's two directions take four. Sets from MinutiaSets feed
// PairSets, whose word mask tells the body which entries need EntryFeatures and which words to
// gather for ScoreCandidates; KeysSet and RotationPeak then work on the accumulated keys and
// votes. Where SSE2 has no direct instruction, such as a 64-bit equality or a 32-bit maximum, the
// result is put together from compares and masks. Load needs addresses that are multiples of 16.
inline __m128i Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline int ZeroBytes(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())); }
// The 64-bit words (of four) not all of whose 8 bytes are zero, from the
// 32-bit mask of zero bytes.
inline uint32_t WordsWithBits(uint32_t zeroBytes) {
    uint32_t words = 0;
    // A word is empty only if all eight of its mask bits are set: 0xFFFFFEFF has one nonzero byte,
    // in word 1, and gives 2.
    for (int k = 0; k < 4; ++k) words |= static_cast<uint32_t>(((zeroBytes >> (8 * k)) & 0xFFu) != 0xFFu) << k;
    return words;
}

struct Sse2Kernels {
    // Type, spread and period in bytes 0..2, so that two of them interleave
    // into the bytes of PairFeatures 3..8 by one unpack.
    static uint64_t MinutiaFeature(uint32_t type, uint32_t spread, uint32_t period) {
        // This layout has meaning only to EntryFeatures below; PlainKernels spaces the same values
        // differently. Each value must fit a byte, or it would run into the next.
        return type | spread << 8 | period << 16;
    }
    static void EntryFeatures(PairFeatures& out, uint32_t pairPart, uint64_t first, uint64_t second) {
        const __m128i ends = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)),
                                               _mm_cvtsi32_si128(static_cast<int>(second)));
        // The OR joins the parts without overlap because pairPart uses bytes 0..2 alone. Types 1
        // and 4, spreads 2 and 5, periods 3 and 6 become bytes 3..8 as 1, 4, 2, 5, 3, 6.
        _mm_store_si128(reinterpret_cast<__m128i*>(&out),
                        _mm_or_si128(_mm_slli_si128(ends, 3), _mm_cvtsi32_si128(static_cast<int>(pairPart))));
    }

    static void MinutiaSets(const ProbeSide& probe, uint32_t spread, uint32_t period, AngleSets& out) {
        const AngleSets& s = probe.nearSpread[spread];
        const AngleSets& q = probe.nearPeriod[period];
        for (int k = 0; k < kPairSetWords; k += 2) {
            _mm_store_si128(reinterpret_cast<__m128i*>(out.first + k), _mm_and_si128(Load(s.first + k), Load(q.first + k)));
            _mm_store_si128(reinterpret_cast<__m128i*>(out.second + k), _mm_and_si128(Load(s.second + k), Load(q.second + k)));
        }
    }

    static uint32_t PairSets(const ProbeSide& probe, uint32_t length, uint32_t a, uint32_t b, const AngleSets& first,
                             const AngleSets& second, uint64_t* sets) {
        const uint64_t* const l = probe.nearLength[length];
        const AngleSets& na = probe.nearAngle[a];
        const AngleSets& nb = probe.nearAngle[b];
        const __m128i l0 = Load(l), l1 = Load(l + 2);
        const __m128i f0 = _mm_and_si128(_mm_and_si128(_mm_and_si128(Load(na.first), Load(nb.second)), l0),
                                         _mm_and_si128(Load(first.first), Load(second.second)));
        const __m128i f1 = _mm_and_si128(_mm_and_si128(_mm_and_si128(Load(na.first + 2), Load(nb.second + 2)), l1),
                                         _mm_and_si128(Load(first.first + 2), Load(second.second + 2)));
        // The reverse entry: the ends of the reference pair change places while the length set
        // stays the same.
        const __m128i r0 = _mm_and_si128(_mm_and_si128(_mm_and_si128(Load(nb.first), Load(na.second)), l0),
                                         _mm_and_si128(Load(second.first), Load(first.second)));
        const __m128i r1 = _mm_and_si128(_mm_and_si128(_mm_and_si128(Load(nb.first + 2), Load(na.second + 2)), l1),
                                         _mm_and_si128(Load(second.first + 2), Load(first.second + 2)));
        _mm_store_si128(reinterpret_cast<__m128i*>(sets), f0);
        _mm_store_si128(reinterpret_cast<__m128i*>(sets + 2), f1);
        _mm_store_si128(reinterpret_cast<__m128i*>(sets + 4), r0);
        _mm_store_si128(reinterpret_cast<__m128i*>(sets + 6), r1);
        // The words with a byte that is not zero, from the masks of the zero
        // bytes (16 a 128-bit half).
        const uint32_t zf = static_cast<uint32_t>(ZeroBytes(f0)) | static_cast<uint32_t>(ZeroBytes(f1)) << 16;
        // The second register's mask goes to the upper 16 bits so that byte positions follow word
        // order, eight bits to a word, as WordsWithBits expects.
        const uint32_t zr = static_cast<uint32_t>(ZeroBytes(r0)) | static_cast<uint32_t>(ZeroBytes(r1)) << 16;
        return WordsWithBits(zf) | WordsWithBits(zr) << 4;
    }

    static void KeysSet(const int32_t* keys, int32_t count, uint64_t* set) {
        const __m128i zero = _mm_setzero_si128();
        for (int k = 0; k < kPairSetWords; ++k) set[k] = 0;
        for (int32_t i = 0; i < count; i += 8) {
            // The compares give -1 or 0 a key, which signed saturation keeps unchanged through
            // both packs. Keys 5, 0, 0, 7, 0, 0, 0, 0 give a zero mask of 0xF6 and, inverted, bits
            // 0x09. Packing z with itself repeats the eight results, and the & 0xFF drops the
            // copy.
            const __m128i z = _mm_packs_epi32(_mm_cmpeq_epi32(Load(keys + i), zero), _mm_cmpeq_epi32(Load(keys + i + 4), zero));
            const uint64_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(z, z))) & 0xFFu;
            // i is a multiple of 8, so the shift is at most 56 and a group never straddles two
            // words.
            set[i >> 6] |= bits << (i & 63);
        }
        if (count & 63) set[count >> 6] &= (uint64_t{1} << (count & 63)) - 1;
    }

    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        // BodyTakeCandidates has already filled the slots up to the next multiple of 16 with 0, so
        // a count of 21 has 32 readable candidates.
        ScoreCandidatesSse2(candidates, count, entries, probes, probeKeys, entryKeys);
    }

    // Smoothed bins four at a time; the first of the largest.
    static int32_t RotationPeak(const int32_t* padded) {
        alignas(16) int32_t smoothed[240];
        __m128i best = _mm_setzero_si128();
        const auto at = [padded](int32_t n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + n)); };
        for (int32_t n = 0; n < 240; n += 4) {
            const __m128i v = _mm_add_epi32(
                _mm_add_epi32(_mm_add_epi32(at(n), at(n + 8)), _mm_slli_epi32(_mm_add_epi32(at(n + 1), at(n + 7)), 1)),
                _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_add_epi32(at(n + 2), at(n + 6)), 2),
                                            _mm_slli_epi32(_mm_add_epi32(at(n + 3), at(n + 5)), 3)),
                              _mm_slli_epi32(at(n + 4), 4)));
            _mm_store_si128(reinterpret_cast<__m128i*>(smoothed + n), v);
            // Values are never negative: a signed compare serves.
            const __m128i greater = _mm_cmpgt_epi32(v, best);
            // Takes v in the lanes where it is greater and keeps best in the others, which makes a
            // lane-by-lane maximum.
            best = _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, best));
        }
        // Swapping the 64-bit halves and then the neighbours, with a maximum after each, leaves
        // the largest sum in all four lanes.
        __m128i m = _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2));
        __m128i g = _mm_cmpgt_epi32(m, best);
        best = _mm_or_si128(_mm_and_si128(g, m), _mm_andnot_si128(g, best));
        m = _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1));
        g = _mm_cmpgt_epi32(m, best);
        best = _mm_or_si128(_mm_and_si128(g, m), _mm_andnot_si128(g, best));
        for (int32_t n = 0; n < 240; n += 4) {
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(Load(smoothed + n), best));
            // Four mask bits stand for one lane, hence the division: a lowest set bit of 8 means
            // lane 2, so bin n + 2.
            if (mask) return n + BodyCountTrailing(static_cast<uint64_t>(mask)) / 4;
        }
        return 0;
    }
};

}  // namespace

// The body adds to the keys and histograms in scratch, so they must be zero on entry; it clears
// what it used before returning. With floor above 0 it returns 0 as soon as a bound on the score
// falls below floor, but a full run may still return a score under it.
int32_t ScorePackedSse2(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, int32_t floor) {
    return ScoreBody<Sse2Kernels>(probe, packed, scratch, floor);
}

}  // namespace quorvane
#endif

// ScorePacked, AVX2 form: candidate sets 256 bits at a time, candidates
// scored 16 at a time, the rotation histogram smoothed 8 bins at a time.
// The build compiles this file alone for AVX2; ScorePacked enters it only
// where the processor runs AVX2.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_AVX2_PATH && defined(__AVX2__)
#include <immintrin.h>

#include "match/score_packed_body.h"
#include "match/score_packed_forms.h"

namespace quorvane {
namespace {

inline __m256i Load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
inline __m128i Load128(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline __m256i Set16(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
inline __m256i Less16(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(b, a); }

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
        if (count & 63) set[count >> 6] &= (uint64_t{1} << (count & 63)) - 1;
    }

    // Sixteen candidates at a time: candidates j..j+7 in the low 128-bit
    // lane and j+8..j+15 in the high one, each lane transposed as the SSE2
    // form does (one feature a register, one candidate a 16-bit element).
    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        const __m256i zero = _mm256_setzero_si256();
        for (int32_t j = 0; j < count; j += 16) {
            __m256i d[8];
            for (int q = 0; q < 8; ++q) {
                const uint32_t cl = candidates[j + q], ch = candidates[j + 8 + q];
                const __m256i r = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(&entries[cl & 0xFFFFu])),
                                                          Load128(&entries[ch & 0xFFFFu]), 1);
                const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(&probes[cl >> 16])),
                                                          Load128(&probes[ch >> 16]), 1);
                d[q] = _mm256_or_si256(_mm256_subs_epu8(r, p), _mm256_subs_epu8(p, r));
            }
            const __m256i a0 = _mm256_unpacklo_epi8(d[0], d[1]), a1 = _mm256_unpacklo_epi8(d[2], d[3]);
            const __m256i a2 = _mm256_unpacklo_epi8(d[4], d[5]), a3 = _mm256_unpacklo_epi8(d[6], d[7]);
            const __m256i h0 = _mm256_unpackhi_epi8(d[0], d[1]), h1 = _mm256_unpackhi_epi8(d[2], d[3]);
            const __m256i h2 = _mm256_unpackhi_epi8(d[4], d[5]), h3 = _mm256_unpackhi_epi8(d[6], d[7]);
            const __m256i b0 = _mm256_unpacklo_epi16(a0, a1), b1 = _mm256_unpackhi_epi16(a0, a1);
            const __m256i b2 = _mm256_unpacklo_epi16(a2, a3), b3 = _mm256_unpackhi_epi16(a2, a3);
            const __m256i g = _mm256_unpacklo_epi32(_mm256_unpacklo_epi16(h0, h1), _mm256_unpacklo_epi16(h2, h3));
            const __m256i c0 = _mm256_unpacklo_epi32(b0, b2), c1 = _mm256_unpackhi_epi32(b0, b2);
            const __m256i c2 = _mm256_unpacklo_epi32(b1, b3), c3 = _mm256_unpackhi_epi32(b1, b3);
            const __m256i dl = _mm256_unpacklo_epi8(c0, zero);
            __m256i da = _mm256_unpackhi_epi8(c0, zero);
            __m256i db = _mm256_unpacklo_epi8(c1, zero);
            const __m256i t1 = _mm256_unpackhi_epi8(c1, zero), t2 = _mm256_unpacklo_epi8(c2, zero);
            const __m256i u = _mm256_unpackhi_epi8(c2, zero), v = _mm256_unpacklo_epi8(c3, zero);
            const __m256i w = _mm256_unpackhi_epi8(c3, zero), t = _mm256_unpacklo_epi8(g, zero);
            const __m256i turn = Set16(240);
            da = _mm256_min_epi16(da, _mm256_sub_epi16(turn, da));
            db = _mm256_min_epi16(db, _mm256_sub_epi16(turn, db));
            const __m256i base = _mm256_sub_epi16(
                Set16(kBodyBaseSimilarity),
                _mm256_add_epi16(_mm256_mullo_epi16(dl, Set16(44)), _mm256_mullo_epi16(_mm256_add_epi16(da, db), Set16(30))));
            const __m256i e1 = _mm256_cmpeq_epi16(t1, zero), e2 = _mm256_cmpeq_epi16(t2, zero);
            const __m256i step = Set16(171);
            const __m256i factor = _mm256_add_epi16(
                _mm256_add_epi16(Set16(853), _mm256_and_si256(_mm256_and_si256(e1, e2), Set16(34))),
                _mm256_add_epi16(_mm256_and_si256(e1, step), _mm256_and_si256(e2, step)));
            const __m256i low = _mm256_mullo_epi16(base, factor), high = _mm256_mulhi_epu16(base, factor);
            __m256i s = _mm256_add_epi16(_mm256_slli_epi16(high, 6),
                                         _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(low, 9), Set16(1)), 1));
            s = _mm256_srli_epi16(_mm256_mullo_epi16(s, _mm256_sub_epi16(Set16(32), _mm256_add_epi16(u, v))), 5);
            const __m256i wt = _mm256_add_epi16(w, t);
            s = _mm256_mullo_epi16(s, _mm256_sub_epi16(Set16(40), wt));
            s = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(s, 3), Set16(52429)), 2);
            const __m256i valid = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi16(base, Set16(kBodyMinSimilarity)),
                                 Less16(_mm256_or_si256(u, v), Set16(16))),
                _mm256_and_si256(Less16(_mm256_or_si256(w, t), Set16(32)), Less16(wt, Set16(40))));
            s = _mm256_and_si256(s, valid);
            const __m256i taken = _mm256_cmpgt_epi16(s, zero);
            // Elements 0..3 | 8..11 of the unpacked low halves are candidates
            // j..j+3 | j+8..j+11, of the high halves j+4..j+7 | j+12..j+15.
            const __m256i simLow = _mm256_unpacklo_epi16(s, zero), simHigh = _mm256_unpackhi_epi16(s, zero);
            const __m256i keepLow = _mm256_unpacklo_epi16(taken, taken), keepHigh = _mm256_unpackhi_epi16(taken, taken);
            const auto store = [&](int half, __m256i sim, __m256i keep) {
                const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(candidates + j + 8 * half));
                const __m256i e = _mm256_and_si256(c, _mm256_set1_epi32(0xFFFF)), i = _mm256_srli_epi32(c, 16);
                const __m256i pk = _mm256_or_si256(_mm256_slli_epi32(sim, 10), _mm256_sub_epi32(_mm256_set1_epi32(1023), e));
                const __m256i ek = _mm256_or_si256(_mm256_slli_epi32(sim, 8), _mm256_sub_epi32(_mm256_set1_epi32(255), i));
                _mm256_store_si256(reinterpret_cast<__m256i*>(probeKeys + j + 8 * half), _mm256_and_si256(pk, keep));
                _mm256_store_si256(reinterpret_cast<__m256i*>(entryKeys + j + 8 * half), _mm256_and_si256(ek, keep));
            };
            store(0, _mm256_permute2x128_si256(simLow, simHigh, 0x20), _mm256_permute2x128_si256(keepLow, keepHigh, 0x20));
            store(1, _mm256_permute2x128_si256(simLow, simHigh, 0x31), _mm256_permute2x128_si256(keepLow, keepHigh, 0x31));
        }
    }

    static int32_t RotationPeak(const int32_t* padded) {
        alignas(32) int32_t smoothed[240];
        __m256i best = _mm256_setzero_si256();
        const auto at = [padded](int32_t n) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded + n)); };
        for (int32_t n = 0; n < 240; n += 8) {
            const __m256i v = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_add_epi32(at(n), at(n + 8)),
                                 _mm256_slli_epi32(_mm256_add_epi32(at(n + 1), at(n + 7)), 1)),
                _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(_mm256_add_epi32(at(n + 2), at(n + 6)), 2),
                                                  _mm256_slli_epi32(_mm256_add_epi32(at(n + 3), at(n + 5)), 3)),
                                 _mm256_slli_epi32(at(n + 4), 4)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(smoothed + n), v);
            best = _mm256_max_epi32(best, v);
        }
        best = _mm256_max_epi32(best, _mm256_permute2x128_si256(best, best, 1));
        best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
        for (int32_t n = 0; n < 240; n += 8) {
            const uint32_t mask = static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi32(Load(smoothed + n), best)));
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

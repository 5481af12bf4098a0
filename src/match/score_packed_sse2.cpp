// ScorePacked, SSE2 form: candidate sets 128 bits at a time, candidates
// scored 8 at a time, the rotation histogram smoothed 4 bins at a time.
#include "core/simd_dispatch.h"

#if QUORVANE_HAVE_SSE2_PATH
#include <emmintrin.h>

#include "match/score_packed_body.h"
#include "match/score_packed_forms.h"

namespace quorvane {
namespace {

inline __m128i Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline int ZeroBytes(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())); }
// The 64-bit words (of four) not all of whose 8 bytes are zero, from the
// 32-bit mask of zero bytes.
inline uint32_t WordsWithBits(uint32_t zeroBytes) {
    uint32_t words = 0;
    for (int k = 0; k < 4; ++k) words |= static_cast<uint32_t>(((zeroBytes >> (8 * k)) & 0xFFu) != 0xFFu) << k;
    return words;
}

struct Sse2Kernels {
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
        const uint32_t zr = static_cast<uint32_t>(ZeroBytes(r0)) | static_cast<uint32_t>(ZeroBytes(r1)) << 16;
        return WordsWithBits(zf) | WordsWithBits(zr) << 4;
    }

    static void KeysSet(const int32_t* keys, int32_t count, uint64_t* set) {
        const __m128i zero = _mm_setzero_si128();
        for (int k = 0; k < kPairSetWords; ++k) set[k] = 0;
        for (int32_t i = 0; i < count; i += 8) {
            const __m128i z = _mm_packs_epi32(_mm_cmpeq_epi32(Load(keys + i), zero), _mm_cmpeq_epi32(Load(keys + i + 4), zero));
            const uint64_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(z, z))) & 0xFFu;
            set[i >> 6] |= bits << (i & 63);
        }
        if (count & 63) set[count >> 6] &= (uint64_t{1} << (count & 63)) - 1;
    }

    // Eight candidates at a time: their byte-wise feature differences
    // transposed into one feature a register, one candidate a 16-bit lane.
    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        const __m128i zero = _mm_setzero_si128();
        for (int32_t j = 0; j < count; j += 8) {
            __m128i d[8];
            for (int q = 0; q < 8; ++q) {
                const uint32_t c = candidates[j + q];
                const __m128i r = Load(&entries[c & 0xFFFFu]);
                const __m128i p = Load(&probes[c >> 16]);
                d[q] = _mm_or_si128(_mm_subs_epu8(r, p), _mm_subs_epu8(p, r));
            }
            const __m128i a0 = _mm_unpacklo_epi8(d[0], d[1]), a1 = _mm_unpacklo_epi8(d[2], d[3]);
            const __m128i a2 = _mm_unpacklo_epi8(d[4], d[5]), a3 = _mm_unpacklo_epi8(d[6], d[7]);
            const __m128i h0 = _mm_unpackhi_epi8(d[0], d[1]), h1 = _mm_unpackhi_epi8(d[2], d[3]);
            const __m128i h2 = _mm_unpackhi_epi8(d[4], d[5]), h3 = _mm_unpackhi_epi8(d[6], d[7]);
            const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
            const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
            const __m128i g = _mm_unpacklo_epi32(_mm_unpacklo_epi16(h0, h1), _mm_unpacklo_epi16(h2, h3));
            const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
            const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
            const __m128i dl = _mm_unpacklo_epi8(c0, zero);
            __m128i da = _mm_unpackhi_epi8(c0, zero);
            __m128i db = _mm_unpacklo_epi8(c1, zero);
            const __m128i t1 = _mm_unpackhi_epi8(c1, zero), t2 = _mm_unpacklo_epi8(c2, zero);
            const __m128i u = _mm_unpackhi_epi8(c2, zero), v = _mm_unpacklo_epi8(c3, zero);
            const __m128i w = _mm_unpackhi_epi8(c3, zero), t = _mm_unpacklo_epi8(g, zero);
            const __m128i turn = _mm_set1_epi16(240);
            da = _mm_min_epi16(da, _mm_sub_epi16(turn, da));
            db = _mm_min_epi16(db, _mm_sub_epi16(turn, db));
            // Base similarity; for a kept candidate 166..963.
            const __m128i base = _mm_sub_epi16(
                _mm_set1_epi16(kBodyBaseSimilarity),
                _mm_add_epi16(_mm_mullo_epi16(dl, _mm_set1_epi16(44)),
                              _mm_mullo_epi16(_mm_add_epi16(da, db), _mm_set1_epi16(30))));
            // Type factor 853, 1024 or 1229 by the number of agreeing types.
            const __m128i e1 = _mm_cmpeq_epi16(t1, zero), e2 = _mm_cmpeq_epi16(t2, zero);
            const __m128i step = _mm_set1_epi16(171);
            const __m128i factor = _mm_add_epi16(
                _mm_add_epi16(_mm_set1_epi16(853), _mm_and_si128(_mm_and_si128(e1, e2), _mm_set1_epi16(34))),
                _mm_add_epi16(_mm_and_si128(e1, step), _mm_and_si128(e2, step)));
            // (base * factor + 512) / 1024 from the 32-bit product's halves.
            const __m128i low = _mm_mullo_epi16(base, factor), high = _mm_mulhi_epu16(base, factor);
            __m128i s = _mm_add_epi16(_mm_slli_epi16(high, 6),
                                      _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(low, 9), _mm_set1_epi16(1)), 1));
            // (32 - u - v) * s / 32, then (40 - w - t) * s / 40 (as s / 8 * 52429 / 2^18).
            s = _mm_srli_epi16(_mm_mullo_epi16(s, _mm_sub_epi16(_mm_set1_epi16(32), _mm_add_epi16(u, v))), 5);
            const __m128i wt = _mm_add_epi16(w, t);
            s = _mm_mullo_epi16(s, _mm_sub_epi16(_mm_set1_epi16(40), wt));
            s = _mm_srli_epi16(_mm_mulhi_epu16(_mm_srli_epi16(s, 3), _mm_set1_epi16(static_cast<int16_t>(52429))), 2);
            const __m128i valid = _mm_and_si128(
                _mm_and_si128(_mm_cmpgt_epi16(base, _mm_set1_epi16(kBodyMinSimilarity)),
                              _mm_cmplt_epi16(_mm_or_si128(u, v), _mm_set1_epi16(16))),
                _mm_and_si128(_mm_cmplt_epi16(_mm_or_si128(w, t), _mm_set1_epi16(32)),
                              _mm_cmplt_epi16(wt, _mm_set1_epi16(40))));
            s = _mm_and_si128(s, valid);
            const __m128i taken = _mm_cmpgt_epi16(s, zero);
            for (int half = 0; half < 2; ++half) {
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidates + j + 4 * half));
                const __m128i sim = half ? _mm_unpackhi_epi16(s, zero) : _mm_unpacklo_epi16(s, zero);
                const __m128i keep = half ? _mm_unpackhi_epi16(taken, taken) : _mm_unpacklo_epi16(taken, taken);
                const __m128i e = _mm_and_si128(c, _mm_set1_epi32(0xFFFF)), i = _mm_srli_epi32(c, 16);
                const __m128i pk = _mm_or_si128(_mm_slli_epi32(sim, 10), _mm_sub_epi32(_mm_set1_epi32(1023), e));
                const __m128i ek = _mm_or_si128(_mm_slli_epi32(sim, 8), _mm_sub_epi32(_mm_set1_epi32(255), i));
                _mm_store_si128(reinterpret_cast<__m128i*>(probeKeys + j + 4 * half), _mm_and_si128(pk, keep));
                _mm_store_si128(reinterpret_cast<__m128i*>(entryKeys + j + 4 * half), _mm_and_si128(ek, keep));
            }
        }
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
            best = _mm_or_si128(_mm_and_si128(greater, v), _mm_andnot_si128(greater, best));
        }
        __m128i m = _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2));
        __m128i g = _mm_cmpgt_epi32(m, best);
        best = _mm_or_si128(_mm_and_si128(g, m), _mm_andnot_si128(g, best));
        m = _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1));
        g = _mm_cmpgt_epi32(m, best);
        best = _mm_or_si128(_mm_and_si128(g, m), _mm_andnot_si128(g, best));
        for (int32_t n = 0; n < 240; n += 4) {
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi32(Load(smoothed + n), best));
            if (mask) return n + BodyCountTrailing(static_cast<uint64_t>(mask)) / 4;
        }
        return 0;
    }
};

}  // namespace

int32_t ScorePackedSse2(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, int32_t floor) {
    return ScoreBody<Sse2Kernels>(probe, packed, scratch, floor);
}

}  // namespace quorvane
#endif

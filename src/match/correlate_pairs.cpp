#include <array>
#include <bit>
#include <cstring>

#include "core/geometry.h"
#include "core/simd.h"
#include "match/alignment.h"
#include "match/pair_tables.h"
#include "match/small_tables.h"

namespace quorvane {

namespace {

constexpr int32_t kBaseSimilarity = 963;
constexpr int32_t kMinSimilarity = 165;  // a candidate must exceed it

// Similarity of a probe pair and a reference entry whose lengths differ by at
// most 12 and angles by at most 10 (the index finds only such), 0 when the
// candidate is rejected. All values are positive, so the integer divisions
// truncate toward zero.
[[maybe_unused]] int32_t Similarity(const PairFeatures& probe, const PairFeatures& entry) {
    const auto diff = [&](int k) { return Abs32(FeatureOf(probe, k) - FeatureOf(entry, k)); };
    const int32_t da = AngularDifference(FeatureOf(probe, kFeatureAngleFirst), FeatureOf(entry, kFeatureAngleFirst));
    const int32_t db = AngularDifference(FeatureOf(probe, kFeatureAngleSecond), FeatureOf(entry, kFeatureAngleSecond));
    int32_t s = kBaseSimilarity - 44 * diff(kFeatureLength) - 30 * (da + db);
    if (s <= kMinSimilarity) return 0;
    const int agreeing = (diff(kFeatureTypeFirst) == 0) + (diff(kFeatureTypeSecond) == 0);
    if (agreeing == 2) s = (s * 1229 + 512) / 1024;
    if (agreeing == 0) s = (s * 853 + 512) / 1024;
    const int32_t u = diff(kFeatureSpreadFirst), v = diff(kFeatureSpreadSecond);
    if (u >= 16 || v >= 16) return 0;
    s = (32 - u - v) * s / 32;
    const int32_t w = diff(kFeaturePeriodFirst), t = diff(kFeaturePeriodSecond);
    if (w >= 32 || t >= 32 || w + t >= 40) return 0;
    return (40 - w - t) * s / 40;
}

// The keys (see MatcherScratch::probeKey) that candidates 0..count-1 offer
// their probe pair and their reference entry, 0 for a rejected candidate, by
// their similarities. The SIMD form scores 8 candidates at a time, so the
// candidates past the count up to the next multiple of 8 must name valid
// table slots too.
void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                     const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
#if QUORVANE_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (int32_t j = 0; j < count; j += 8) {
        // Byte-wise differences of the eight candidates, one candidate a register...
        __m128i d[8];
        for (int q = 0; q < 8; ++q) {
            const uint32_t c = candidates[j + q];
            const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(&entries[c & 0xFFFFu]));
            const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(&probes[c >> 16]));
            d[q] = _mm_or_si128(_mm_subs_epu8(r, p), _mm_subs_epu8(p, r));
        }
        // ...turned into one feature a register, one candidate a 16-bit lane.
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
            _mm_set1_epi16(kBaseSimilarity),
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
            _mm_and_si128(_mm_cmpgt_epi16(base, _mm_set1_epi16(kMinSimilarity)),
                          _mm_cmplt_epi16(_mm_or_si128(u, v), _mm_set1_epi16(16))),
            _mm_and_si128(_mm_cmplt_epi16(_mm_or_si128(w, t), _mm_set1_epi16(32)),
                          _mm_cmplt_epi16(wt, _mm_set1_epi16(40))));
        // The keys of the candidates (0 where rejected).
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
#else
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t c = candidates[j];
        const int32_t e = static_cast<int32_t>(c & 0xFFFFu), i = static_cast<int32_t>(c >> 16);
        const int32_t sim = Similarity(probes[i], entries[e]);
        probeKeys[j] = sim > 0 ? sim << 10 | (1023 - e) : 0;
        entryKeys[j] = sim > 0 ? sim << 8 | (255 - i) : 0;
    }
#endif
}

// Scores the gathered candidates and takes them into the best keys of their
// probe pairs and reference entries. The larger key wins, whatever the order.
void TakeCandidates(MatcherTables& t, int32_t count) {
    MatcherScratch& s = t.scratch;
    for (int32_t j = count; j < (count + 7) / 8 * 8; ++j) s.candidates[j] = 0;
    ScoreCandidates(s.candidates, count, t.referenceFeatures, s.probeFeatures, s.candidateProbeKeys,
                    s.candidateEntryKeys);
    const uint32_t* const candidates = s.candidates;
    const int32_t* const probeKeys = s.candidateProbeKeys;
    const int32_t* const entryKeys = s.candidateEntryKeys;
    int32_t* const probeKey = s.probeKey;
    int32_t* const entryKey = s.entryKey;
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t c = candidates[j];
        const uint32_t e = c & 0xFFFFu, i = c >> 16;
        const int32_t pk = probeKeys[j], ek = entryKeys[j];
        const int32_t pOld = probeKey[i];
        probeKey[i] = pk > pOld ? pk : pOld;
        const int32_t eOld = entryKey[e];
        entryKey[e] = ek > eOld ? ek : eOld;
    }
}

#if QUORVANE_SSE2
// Each byte value in all 16 bytes: one load instead of a broadcast.
struct alignas(16) EveryByte {
    uint8_t bytes[16];
};
constexpr std::array<EveryByte, 256> kEveryByte = [] {
    std::array<EveryByte, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (uint8_t& b : t[static_cast<size_t>(v)].bytes) b = static_cast<uint8_t>(v);
    return t;
}();
#endif

// Mask of the positions from .. from + count - 1 (count 1..64) whose entries
// lie within 12 pixels of length and 10 steps of second angle b.
uint64_t NearInRun(const PairBucketIndex& index, int32_t from, int32_t count, int32_t length, int32_t b) {
    uint64_t mask = 0;
#if QUORVANE_SSE2
    const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(kEveryByte[length & 255].bytes));
    const __m128i vb = _mm_load_si128(reinterpret_cast<const __m128i*>(kEveryByte[b & 255].bytes));
    const __m128i turn = _mm_set1_epi8(static_cast<char>(240));
    const __m128i lengthWindow = _mm_set1_epi8(kLengthWindow), angleWindow = _mm_set1_epi8(kAngleWindow);
    const auto block = [&](int32_t q) {
        const __m128i ml = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.lengthAt + from + q));
        const __m128i mb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.secondAt + from + q));
        const __m128i dl = _mm_or_si128(_mm_subs_epu8(ml, l), _mm_subs_epu8(l, ml));
        __m128i db = _mm_or_si128(_mm_subs_epu8(mb, vb), _mm_subs_epu8(vb, mb));
        db = _mm_min_epu8(db, _mm_sub_epi8(turn, db));
        const __m128i near = _mm_and_si128(_mm_cmpeq_epi8(_mm_subs_epu8(dl, lengthWindow), _mm_setzero_si128()),
                                           _mm_cmpeq_epi8(_mm_subs_epu8(db, angleWindow), _mm_setzero_si128()));
        return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(near))};
    };
    // Three blocks always (most runs are shorter; the padding past the last
    // position keeps the reads inside the index), a loop for longer runs.
    mask = block(0) | block(16) << 16 | block(32) << 32;
    for (int32_t q = 48; q < count; q += 16) mask |= block(q) << q;
#else
    for (int32_t q = 0; q < count; ++q) {
        const int32_t pos = from + q;
        if (Abs32(index.lengthAt[pos] - length) <= kLengthWindow && AngularDifference(index.secondAt[pos], b) <= kAngleWindow)
            mask |= uint64_t{1} << q;
    }
#endif
    return count < 64 ? mask & ((uint64_t{1} << count) - 1) : mask;
}

// Appends pair | the entry at each set bit's position to the candidates;
// returns the new count. The first five are written without a branch (a
// missing one writes past the end and does not count), as most runs hold no
// more.
QUORVANE_ALWAYS_INLINE int32_t Gather(uint32_t* candidates, int32_t count, uint64_t bits, uint32_t pair,
                                      const int16_t* entryAt) {
    for (int k = 0; k < 5; ++k) {
        // (With no bit left, the top bit names a readable slot.)
        candidates[count] = pair | static_cast<uint16_t>(entryAt[std::countr_zero(bits | uint64_t{1} << 63)]);
        count += bits != 0;
        bits &= bits - 1;
    }
    for (; bits; bits &= bits - 1) candidates[count++] = pair | static_cast<uint16_t>(entryAt[std::countr_zero(bits)]);
    return count;
}

}  // namespace

void CorrelatePairs(MatcherTables& t) {
    MatcherScratch& s = t.scratch;
    const bool ready = t.referenceReady == kReferenceReady;
    const int32_t probePairs = t.probePairCount < 0 ? 0 : t.probePairCount > kMaxPairs ? kMaxPairs : t.probePairCount;
    const int32_t entries = !ready || t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    std::memset(s.probeKey, 0, sizeof(int32_t) * static_cast<size_t>(probePairs));
    // One slot more for an odd count: the missing pair of the last entry.
    std::memset(s.entryKey, 0, sizeof(int32_t) * static_cast<size_t>(entries + (entries & 1)));

    if (entries > 0) {
        uint64_t features[kMaxMinutiae];
        const int32_t n = ListCount(t.probe);
        for (int32_t m = 0; m < n; ++m) features[m] = MinutiaFeatures(t.probe.minutiae[m]);
        const PairBucketIndex& index = t.bucketIndex;
        int32_t gathered = 0;
        for (int32_t i = 0; i < probePairs; ++i) {
            const PairEntry& p = t.probePairs[i];
            SetPairFeatures(s.probeFeatures[i], p, features[p.first], features[p.second]);
            // The run of positions whose entries lie within 10 steps of the
            // first angle, searched for the second angle and the length.
            const int32_t a = WrapSmall(p.angleFirst), b = WrapSmall(p.angleSecond);
            const int32_t begin = index.firstAt[a], end = index.firstAt[a + 2 * kAngleWindow + 1];
            const uint32_t pair = static_cast<uint32_t>(i) << 16;
            for (int32_t from = begin; from < end; from += 64) {
                const int32_t count = end - from < 64 ? end - from : 64;
                gathered = Gather(s.candidates, gathered, NearInRun(index, from, count, p.length, b), pair,
                                  index.entryAt + from);
                if (gathered >= kCandidateBatch) {
                    TakeCandidates(t, gathered);
                    gathered = 0;
                }
            }
        }
        TakeCandidates(t, gathered);
    }
    std::memset(s.rotationHistogram, 0, sizeof s.rotationHistogram);
    // Mutual best correspondences in probe order: probe pair i's best entry
    // e whose best probe pair is i, where of the two directions of a
    // reference pair only the one with the larger best keeps its partner (the
    // even entry on a tie; with an odd entry count the last entry has no pair,
    // and its pair's key slot reads 0). Most probe pairs have none, so the
    // tests are branches. There are never more than 200 probe pairs, so the
    // list cannot overflow.
    int32_t matches = 0;
    for (int32_t i = 0; i < probePairs; ++i) {
        const int32_t key = s.probeKey[i];
        if (key == 0) continue;
        const int32_t e = 1023 - (key & 1023);
        const int32_t entryKey = s.entryKey[e];
        if ((entryKey & 255) != 255 - i) continue;
        const int32_t sim = entryKey >> 8;
        if (sim + (~e & 1) <= (s.entryKey[e ^ 1] >> 8)) continue;
        t.matches[matches++] = PairMatch{static_cast<int16_t>(e), static_cast<int16_t>(i), sim};
        const PairEntry& r = t.referencePairs[e];
        const PairEntry& p = t.probePairs[i];
        s.rotationHistogram[WrapSmall(t.reference.minutiae[r.first].direction - t.probe.minutiae[p.first].direction)] += sim;
        s.rotationHistogram[WrapSmall(t.reference.minutiae[r.second].direction - t.probe.minutiae[p.second].direction)] += sim;
    }
    t.matchCount = matches;
}

}  // namespace quorvane

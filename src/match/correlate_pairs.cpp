#include <bit>
#include <cstring>

#include "match/alignment.h"
#include "match/pair_tables.h"
#include "match/small_tables.h"
#include "minutiae/geometry.h"

#if !defined(QUORVANE_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define QUORVANE_CORRELATE_SSE2 1
#endif

namespace quorvane {

namespace {

constexpr int32_t kLengthWindow = 12;
constexpr int32_t kAngleTolerance = 10;
constexpr int32_t kBaseSimilarity = 963;
constexpr int32_t kMinSimilarity = 165;  // a candidate must exceed it

void FeaturesOf(const MinutiaList& list, uint32_t* features) {
    const int32_t n = ListCount(list);
    for (int32_t i = 0; i < n; ++i) features[i] = MinutiaFeatures(list.minutiae[i]);
}

// Base similarity 963 - 44 |Le - L| - 30 (da + db).
[[maybe_unused]] int32_t BaseSimilarity(int32_t dl, int32_t da, int32_t db) { return kBaseSimilarity - 44 * dl - 30 * (da + db); }

// Similarity of a probe pair and a reference entry whose lengths differ by
// at most 12 and angles by at most 10, from their base similarity (which must
// exceed 165 for acceptance) and the features of their ends (two
// MinutiaFeatures each, the first end in the low half); 0 when rejected.
// Computed without branches: a rejected candidate is masked to 0 at the end,
// so its intermediate values do not matter, and for an accepted one every
// value is positive, where the truncating divisions are plain shifts and
// unsigned divisions. The type factor of one agreement, (s * 1024 + 512) /
// 1024, is s itself; a product brought down to 0 is a rejection too.
int32_t Similarity(int32_t base, uint64_t probeEnds, uint64_t referenceEnds) {
    static constexpr int32_t kTypeFactor[3] = {853, 1024, 1229};  // by the number of agreeing types
    // Byte-wise absolute differences (every byte is below 128): types (bytes
    // 0 and 3, 4 and 7), spreads (1, 5), periods (2, 6).
    const uint64_t higher = probeEnds | 0x8080808080808080ull;
    const uint64_t diff = higher - referenceEnds;  // each byte: 0x80 + p - r, p and r below 128
    const uint64_t negative = ~diff & 0x8080808080808080ull;
    const uint64_t magnitude = (diff & 0x7F7F7F7F7F7F7F7Full) ^ (negative - (negative >> 7));  // r - p - 1 where negative
    const uint64_t d = magnitude + (negative >> 7);
    const int32_t u = static_cast<int32_t>(d >> 8 & 0xFF), v = static_cast<int32_t>(d >> 40 & 0xFF);
    const int32_t w = static_cast<int32_t>(d >> 16 & 0xFF), t = static_cast<int32_t>(d >> 48 & 0xFF);
    const int agreeing = ((d & 0xFF0000FFull) == 0) + ((d >> 32 & 0xFF0000FFull) == 0);
    const bool valid = (base > kMinSimilarity) & (((u | v) & ~15) == 0) & (((w | t) & ~31) == 0) & (w + t < 40);
    uint32_t s = static_cast<uint32_t>(base * kTypeFactor[agreeing] + 512) >> 10;
    s = s * static_cast<uint32_t>(32 - u - v) >> 5;
    s = s * static_cast<uint32_t>(40 - w - t) / 40;
    return static_cast<int32_t>(s) & -static_cast<int32_t>(valid);
}

// The bucket's members as the walk sees them: a copy of each member's length
// and angles beside its entry position, and what the similarity needs of
// each entry; the best similarity and partner of every entry.
struct Candidates {
    const uint8_t* length;
    const uint8_t* angleFirst;
    const uint8_t* angleSecond;
    const int16_t* entries;
    const uint64_t* ends;  // the features of both ends of each reference entry
    int32_t* entryBest;
    int16_t* entryPartner;
};

// Walks the members first..first+count-1 of one bucket for probe pair i
// (length, angles a and b, end features probeEnds) in their order, which is
// that of ascending length, up to the first longer than length + 12. Updates
// the entries' bests and returns the probe pair's best similarity, with its
// partner in partner (the first of equal similarities).
int32_t WalkBucket(const Candidates& c, int32_t i, int32_t length, int32_t a, int32_t b, uint64_t probeEnds,
                   int32_t first, int32_t count, int32_t& partner) {
    int32_t best = 0, bestPartner = -1;
    int32_t* const entryBest = c.entryBest;
    int16_t* const entryPartner = c.entryPartner;
    // One candidate; the winners are chosen by mask since whether a candidate
    // wins is unpredictable.
    auto candidate = [&](int32_t e, int32_t base) {
        const int32_t sim = Similarity(base, probeEnds, c.ends[e]);
        const bool better = sim > best;
        best = better ? sim : best;
        bestPartner = better ? e : bestPartner;
        const int32_t old = entryBest[e];
        const int32_t mask = -static_cast<int32_t>(sim > old);
        entryBest[e] = (sim & mask) | (old & ~mask);
        entryPartner[e] = static_cast<int16_t>((i & mask) | (entryPartner[e] & ~mask));
    };
#if QUORVANE_CORRELATE_SSE2
    const __m128i l = _mm_set1_epi8(static_cast<char>(length));
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i turn = _mm_set1_epi8(static_cast<char>(240));
    const __m128i window = _mm_set1_epi8(kLengthWindow), tolerance = _mm_set1_epi8(kAngleTolerance);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(kBaseSimilarity);
    const __m128i lengthWeight = _mm_set1_epi16(44), angleWeight = _mm_set1_epi16(30);
    const __m128i floor = _mm_set1_epi16(kMinSimilarity);
    alignas(16) int16_t bases[16];
    for (int32_t done = 0; done < count; done += 16) {
        const int32_t pos = first + done;
        const __m128i ml = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.length + pos));
        const __m128i ma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.angleFirst + pos));
        const __m128i mb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.angleSecond + pos));
        const __m128i dl = _mm_or_si128(_mm_subs_epu8(ml, l), _mm_subs_epu8(l, ml));
        __m128i da = _mm_or_si128(_mm_subs_epu8(ma, va), _mm_subs_epu8(va, ma));
        __m128i db = _mm_or_si128(_mm_subs_epu8(mb, vb), _mm_subs_epu8(vb, mb));
        da = _mm_min_epu8(da, _mm_sub_epi8(turn, da));
        db = _mm_min_epu8(db, _mm_sub_epi8(turn, db));
        // Base similarities in 16-bit lanes; only those above 165 go on
        // (lanes outside the window hold values that the mask drops).
        const __m128i angles = _mm_add_epi8(da, db);
        const __m128i baseLow = _mm_sub_epi16(
            top, _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dl, zero), lengthWeight),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(angles, zero), angleWeight)));
        const __m128i baseHigh = _mm_sub_epi16(
            top, _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dl, zero), lengthWeight),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(angles, zero), angleWeight)));
        const __m128i above = _mm_packs_epi16(_mm_cmpgt_epi16(baseLow, floor), _mm_cmpgt_epi16(baseHigh, floor));
        const __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(dl, window), dl), above),
                                         _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(da, tolerance), da),
                                                       _mm_cmpeq_epi8(_mm_min_epu8(db, tolerance), db)));
        uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(ok));
        if (count - done < 16) bits &= (1u << (count - done)) - 1;
        if (bits) {
            _mm_store_si128(reinterpret_cast<__m128i*>(bases), baseLow);
            _mm_store_si128(reinterpret_cast<__m128i*>(bases + 8), baseHigh);
        }
        for (; bits; bits &= bits - 1) {
            const int q = std::countr_zero(bits);
            candidate(c.entries[pos + q], bases[q]);
        }
        // Sorted by length: once a block ends beyond L + 12 nothing later is near.
        const int32_t last = count - done < 16 ? count - done - 1 : 15;
        if (c.length[pos + last] > length + kLengthWindow) break;
    }
#else
    for (int32_t q = first; q < first + count; ++q) {
        const int32_t le = c.length[q];
        if (le > length + kLengthWindow) break;
        if (le < length - kLengthWindow) continue;
        const int32_t da = AngularDifference(a, c.angleFirst[q]);
        const int32_t db = AngularDifference(b, c.angleSecond[q]);
        if (da > kAngleTolerance || db > kAngleTolerance) continue;
        const int32_t base = BaseSimilarity(Abs32(le - length), da, db);
        if (base <= kMinSimilarity) continue;
        candidate(c.entries[q], base);
    }
#endif
    partner = bestPartner;
    return best;
}

}  // namespace

void CorrelatePairs(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    MatcherScratch& s = t.scratch;
    const bool ready = t.referenceReady == kReferenceReady;
    const int32_t probePairs = t.probePairCount < 0 ? 0 : t.probePairCount > kMaxPairs ? kMaxPairs : t.probePairCount;
    const int32_t entries = !ready || t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    // Best similarities start at 0, partners at -1 (all bits set).
    std::memset(s.probeBest, 0, sizeof(int32_t) * static_cast<size_t>(probePairs));
    std::memset(s.probePartner, 0xFF, sizeof(int16_t) * static_cast<size_t>(probePairs));
    std::memset(s.entryBest, 0, sizeof(int32_t) * static_cast<size_t>(entries));
    std::memset(s.entryPartner, 0xFF, sizeof(int16_t) * static_cast<size_t>(entries));

    if (entries > 0) {
        uint32_t probeFeatures[kMaxMinutiae];
        FeaturesOf(t.probe, probeFeatures);
        const PairBucketIndex& index = t.bucketIndex;
        const Candidates c{index.length, index.angleFirst, index.angleSecond, index.entries,
                           t.referenceEnds, s.entryBest, s.entryPartner};
        for (int32_t i = 0; i < probePairs; ++i) {
            const PairEntry p = t.probePairs[i];
            const int bucket = AngleBucketTable[p.angleFirst] * kAngleBuckets + AngleBucketTable[p.angleSecond];
            int32_t partner;
            s.probeBest[i] = WalkBucket(c, i, p.length, p.angleFirst, p.angleSecond,
                                        probeFeatures[p.first] | uint64_t{probeFeatures[p.second]} << 32,
                                        index.start[bucket], index.count[bucket], partner);
            s.probePartner[i] = static_cast<int16_t>(partner);
        }
        // Of the two directions of a reference pair only the better one keeps
        // its partner (the even entry on a tie).
        for (int32_t e = 0; e + 1 < entries; e += 2)
            s.entryPartner[e + static_cast<int32_t>(s.entryBest[e] >= s.entryBest[e + 1])] = -1;
    }

    std::memset(s.rotationHistogram, 0, sizeof s.rotationHistogram);
    // Mutual best correspondences in probe order; written without branches (a
    // probe pair without one writes into the next free slot and adds 0).
    // There are never more than 200 probe pairs, so the list cannot overflow.
    int32_t matches = 0;
    for (int32_t i = 0; i < probePairs; ++i) {
        const int32_t partner = s.probePartner[i];
        const int32_t e = partner < 0 ? 0 : partner;
        const bool mutual = (partner >= 0) & (s.entryPartner[e] == i);
        const int32_t sim = mutual ? s.entryBest[e] : 0;
        t.matches[matches] = PairMatch{static_cast<int16_t>(e), static_cast<int16_t>(i), sim};
        matches += mutual;
        const PairEntry& r = t.referencePairs[e];
        const PairEntry& p = t.probePairs[i];
        const int r1 = mutual ? r.first : 0, r2 = mutual ? r.second : 0;  // any slot serves a vote of 0
        s.rotationHistogram[WrapSmall(t.reference.minutiae[r1].direction - t.probe.minutiae[p.first].direction)] += sim;
        s.rotationHistogram[WrapSmall(t.reference.minutiae[r2].direction - t.probe.minutiae[p.second].direction)] += sim;
    }
    t.matchCount = matches;
}

}  // namespace quorvane

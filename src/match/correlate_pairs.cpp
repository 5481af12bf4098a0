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

// Similarity of a probe pair and a reference entry whose lengths differ by
// dl <= 12 and angles by da, db <= 10, from the features of their ends (two
// MinutiaFeatures each, the first end in the low half); 0 when rejected.
// Computed without branches: a rejected candidate is masked to 0 at the end,
// so its intermediate values do not matter, and for an accepted one every
// value is positive, where the truncating divisions are plain shifts and
// unsigned divisions. The type factor of one agreement, (s * 1024 + 512) /
// 1024, is s itself; a product brought down to 0 is a rejection too.
int32_t Similarity(int32_t dl, int32_t da, int32_t db, uint64_t probeEnds, uint64_t referenceEnds) {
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
    const int32_t base = kBaseSimilarity - 44 * dl - 30 * (da + db);
    const bool valid = (base > kMinSimilarity) & (((u | v) & ~15) == 0) & (((w | t) & ~31) == 0) & (w + t < 40);
    uint32_t s = static_cast<uint32_t>(base * kTypeFactor[agreeing] + 512) >> 10;
    s = s * static_cast<uint32_t>(32 - u - v) >> 5;
    s = s * static_cast<uint32_t>(40 - w - t) / 40;
    return static_cast<int32_t>(s) & -static_cast<int32_t>(valid);
}

struct Walk {
    MatcherScratch& s;
    const uint64_t* referenceEnds;  // the features of both ends of each reference entry
    uint64_t probeEnds = 0;         // those of the probe pair being walked

    // The probe pair's best so far, held here during its walk.
    int32_t best = 0;
    int32_t partner = -1;

    void Candidate(int32_t i, int32_t e, int32_t dl, int32_t da, int32_t db) {
        const int32_t sim = Similarity(dl, da, db, probeEnds, referenceEnds[e]);
        const bool better = sim > best;
        best = better ? sim : best;
        partner = better ? e : partner;
        // Selected by mask: whether a candidate wins is unpredictable.
        const int32_t entryBetter = -static_cast<int32_t>(sim > s.entryBest[e]);
        s.entryBest[e] = (sim & entryBetter) | (s.entryBest[e] & ~entryBetter);
        s.entryPartner[e] = static_cast<int16_t>((i & entryBetter) | (s.entryPartner[e] & ~entryBetter));
    }

    // The members of one bucket in order, up to the first longer than L + 12.
    void Bucket(int32_t i, const PairEntry& p, const PairBucketIndex& index, int32_t first, int32_t count) {
        const int32_t length = p.length;
#if QUORVANE_CORRELATE_SSE2
        const __m128i l = _mm_set1_epi8(static_cast<char>(length));
        const __m128i a = _mm_set1_epi8(static_cast<char>(p.angleFirst));
        const __m128i b = _mm_set1_epi8(static_cast<char>(p.angleSecond));
        const __m128i turn = _mm_set1_epi8(static_cast<char>(240));
        const __m128i window = _mm_set1_epi8(kLengthWindow), tolerance = _mm_set1_epi8(kAngleTolerance);
        for (int32_t done = 0; done < count; done += 16) {
            const int32_t pos = first + done;
            const __m128i ml = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.length + pos));
            const __m128i ma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.angleFirst + pos));
            const __m128i mb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index.angleSecond + pos));
            const __m128i dl = _mm_or_si128(_mm_subs_epu8(ml, l), _mm_subs_epu8(l, ml));
            __m128i da = _mm_or_si128(_mm_subs_epu8(ma, a), _mm_subs_epu8(a, ma));
            __m128i db = _mm_or_si128(_mm_subs_epu8(mb, b), _mm_subs_epu8(b, mb));
            da = _mm_min_epu8(da, _mm_sub_epi8(turn, da));
            db = _mm_min_epu8(db, _mm_sub_epi8(turn, db));
            const __m128i ok = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(dl, window), dl),
                                             _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(da, tolerance), da),
                                                           _mm_cmpeq_epi8(_mm_min_epu8(db, tolerance), db)));
            uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(ok));
            if (count - done < 16) bits &= (1u << (count - done)) - 1;
            for (; bits; bits &= bits - 1) {
                const int32_t m = pos + std::countr_zero(bits);
                Candidate(i, index.entries[m], Abs32(int32_t{index.length[m]} - length),
                          AngularDifference(p.angleFirst, index.angleFirst[m]),
                          AngularDifference(p.angleSecond, index.angleSecond[m]));
            }
            // Sorted by length: once a block ends beyond L + 12 nothing later is near.
            const int32_t last = count - done < 16 ? count - done - 1 : 15;
            if (index.length[pos + last] > length + kLengthWindow) break;
        }
#else
        for (int32_t q = 0; q < count; ++q) {
            const int32_t le = index.length[first + q];
            if (le > length + kLengthWindow) break;
            if (le < length - kLengthWindow) continue;
            const int32_t da = AngularDifference(p.angleFirst, index.angleFirst[first + q]);
            const int32_t db = AngularDifference(p.angleSecond, index.angleSecond[first + q]);
            if (da > kAngleTolerance || db > kAngleTolerance) continue;
            Candidate(i, index.entries[first + q], Abs32(le - length), da, db);
        }
#endif
    }
};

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
        Walk walk{s, t.referenceEnds};
        const PairBucketIndex& index = t.bucketIndex;
        for (int32_t i = 0; i < probePairs; ++i) {
            const PairEntry& p = t.probePairs[i];
            const int bucket = AngleBucketTable[p.angleFirst] * kAngleBuckets + AngleBucketTable[p.angleSecond];
            walk.probeEnds = probeFeatures[p.first] | uint64_t{probeFeatures[p.second]} << 32;
            walk.best = 0;
            walk.partner = -1;
            walk.Bucket(i, p, index, index.start[bucket], index.count[bucket]);
            s.probeBest[i] = walk.best;
            s.probePartner[i] = static_cast<int16_t>(walk.partner);
        }
        // Of the two directions of a reference pair only the better one keeps
        // its partner (the even entry on a tie).
        for (int32_t e = 0; e + 1 < entries; e += 2) s.entryPartner[s.entryBest[e] < s.entryBest[e + 1] ? e : e + 1] = -1;
    }

    std::memset(s.rotationHistogram, 0, sizeof s.rotationHistogram);
    // Mutual best correspondences in probe order; written without branches (a
    // probe pair without one writes into the next free slot and adds 0).
    // There are never more than 200 probe pairs, so the list cannot overflow.
    int32_t matches = 0;
    for (int32_t i = 0; i < probePairs; ++i) {
        const int32_t partner = s.probePartner[i];
        const int32_t e = partner < 0 ? 0 : partner;
        const bool mutual = partner >= 0 && s.entryPartner[e] == i;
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

#include <cstring>

#include "match/pair_tables.h"
#include "match/small_tables.h"

#if !defined(QUORVANE_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define QUORVANE_INDEX_SSE2 1
#endif

namespace quorvane {

namespace {

constexpr int32_t kAngleTolerance = 10;

void ClearSets(uint64_t (*rows)[kPositionWords], int32_t count, int32_t words) {
#if QUORVANE_INDEX_SSE2
    for (int32_t r = 0; r < count; ++r)
        for (int32_t q = 0; q < words; q += 2) _mm_store_si128(reinterpret_cast<__m128i*>(rows[r] + q), _mm_setzero_si128());
#else
    for (int32_t r = 0; r < count; ++r)
        for (int32_t q = 0; q < words; ++q) rows[r][q] = 0;
#endif
}

// Turns rows of changes into rows of members: each row the previous one with
// the row's bits flipped, starting from start.
void AccumulateSets(uint64_t (*rows)[kPositionWords], int32_t count, int32_t words, const uint64_t* start) {
#if QUORVANE_INDEX_SSE2
    for (int32_t q = 0; q < words; q += 2) {
        __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(start + q));
        for (int32_t r = 0; r < count; ++r) {
            __m128i* row = reinterpret_cast<__m128i*>(rows[r] + q);
            m = _mm_xor_si128(m, _mm_load_si128(row));
            _mm_store_si128(row, m);
        }
    }
#else
    for (int32_t q = 0; q < words; ++q) {
        uint64_t m = start[q];
        for (int32_t r = 0; r < count; ++r) {
            m ^= rows[r][q];
            rows[r][q] = m;
        }
    }
#endif
}

// The positions by first angle (see PairBucketIndex) and, as rows of
// changes, the sets by second angle and by length: a position enters the set
// of the first row within reach and leaves after the last, the runs of
// second angles wrapping past 239 (those positions start out as members).
void LayOut(MatcherTables& t, int32_t entries) {
    PairBucketIndex& index = t.bucketIndex;
    MatcherScratch& s = t.scratch;
    const PairEntry* const table = t.referencePairs;
    int16_t* const count = s.angleCount;
    for (int32_t x = 0; x < 240; ++x) count[x] = 0;
    int32_t shortest = 255, longest = 0;
    for (int32_t e = 0; e < entries; ++e) {
        ++count[WrapSmall(table[e].angleFirst)];
        shortest = table[e].length < shortest ? table[e].length : shortest;
        longest = table[e].length > longest ? table[e].length : longest;
    }
    int16_t next[240 + 21];
    int32_t run = 0;
    for (int32_t v = -kAngleTolerance; v <= 240 + kAngleTolerance; ++v) {
        index.firstAt[v + kAngleTolerance] = static_cast<int16_t>(run);
        next[v + kAngleTolerance] = static_cast<int16_t>(run);
        if (v < 240 + kAngleTolerance) run += count[WrapSmall(v)];
    }
    index.positions = run;
    const int32_t words = ((run + 63) / 64 + 1) & ~1;
    index.lengthBase = shortest - kLengthWindow;
    index.lengthRows = entries > 0 ? longest - shortest + 2 * kLengthWindow + 1 : 0;
    ClearSets(index.nearSecond, 240, words);
    ClearSets(index.nearLength, index.lengthRows + 1, words);

    alignas(16) uint64_t wrapped[kPositionWords] = {};
    const auto place = [&](int32_t virtualAngle, int32_t e) {
        const int32_t pos = next[virtualAngle + kAngleTolerance]++;
        index.entryAt[pos] = static_cast<int16_t>(e);
        const uint64_t bit = uint64_t{1} << (pos & 63);
        const int32_t w = pos >> 6;
        const int32_t b = WrapSmall(table[e].angleSecond);
        const int32_t enter = WrapSmall(b - kAngleTolerance), leave = WrapSmall(b + kAngleTolerance + 1);
        index.nearSecond[enter][w] ^= bit;
        index.nearSecond[leave][w] ^= bit;
        wrapped[w] |= enter > leave ? bit : 0;
        const int32_t row = table[e].length - shortest;  // first probe length within reach, less the base
        index.nearLength[row][w] ^= bit;
        index.nearLength[row + 2 * kLengthWindow + 1][w] ^= bit;
    };
    for (int32_t e = 0; e < entries; ++e) {
        const int32_t a = WrapSmall(table[e].angleFirst);
        place(a, e);
        if (a >= 240 - kAngleTolerance) place(a - 240, e);
        if (a < kAngleTolerance) place(a + 240, e);
    }
    for (int32_t pos = run; pos < run + 64; ++pos) index.entryAt[pos] = 0;
    alignas(16) const uint64_t none[kPositionWords] = {};
    AccumulateSets(index.nearSecond, 240, words, wrapped);
    AccumulateSets(index.nearLength, index.lengthRows, words, none);
}

}  // namespace

void IndexReferencePairs(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    const int32_t entries = t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    LayOut(t, entries);
    // What the similarity compares of each entry's two minutiae.
    uint64_t features[256] = {};  // by any position byte an entry may hold
    const int32_t n = ListCount(t.reference);
    for (int32_t i = 0; i < n; ++i) features[i] = MinutiaFeatures(t.reference.minutiae[i]);
    for (int32_t e = 0; e < entries; ++e) {
        const PairEntry& pe = t.referencePairs[e];
        SetPairFeatures(t.referenceFeatures[e], pe, features[pe.first], features[pe.second]);
    }
    t.referenceReady = kReferenceReady;
}

}  // namespace quorvane

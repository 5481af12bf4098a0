#include <cstring>

#include "match/pair_tables.h"
#include "match/small_tables.h"

namespace quorvane {

namespace {

constexpr int32_t kAngleTolerance = 10;

// The entry sets by angle: entry e belongs to the rows x within 10 steps of
// its first angle, a run of 21 rows that may wrap past 239. The rows are
// built as running XORs of a table of changes (e enters at its first row and
// leaves after its last); the entries whose run wraps start out as members.
void IndexAngles(PairBucketIndex& index, const PairEntry* entries, int32_t count) {
    const int32_t words = (count + 63) / 64;
    index.words = words;
    uint64_t (*rows)[kEntryWords] = index.nearFirst;
    for (int32_t x = 0; x < 240; ++x)
        for (int32_t w = 0; w < words; ++w) rows[x][w] = 0;
    uint64_t wrapped[kEntryWords] = {};
    for (int32_t e = 0; e < count; ++e) {
        const int32_t a = WrapSmall(entries[e].angleFirst);
        const int32_t enter = WrapSmall(a - kAngleTolerance);
        const int32_t leave = WrapSmall(a + kAngleTolerance + 1);
        const uint64_t bit = uint64_t{1} << (e & 63);
        const int32_t w = e >> 6;
        rows[enter][w] ^= bit;
        rows[leave][w] ^= bit;
        if (enter > leave) wrapped[w] |= bit;
    }
    for (int32_t w = 0; w < words; ++w) {
        uint64_t members = wrapped[w];
        for (int32_t x = 0; x < 240; ++x) {
            members ^= rows[x][w];
            rows[x][w] = members;
        }
    }
}

// shorterThan[k] = number of entries shorter than k - 12: the table is sorted
// by length, so one walk along it.
void IndexLengths(PairBucketIndex& index, const PairEntry* entries, int32_t count) {
    int32_t e = 0;
    for (int32_t k = 0; k < kLengthRunStarts; ++k) {
        while (e < count && entries[e].length < k - kLengthWindow) ++e;
        index.shorterThan[k] = static_cast<int16_t>(e);
    }
}

}  // namespace

void IndexReferencePairs(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    PairBucketIndex& index = t.bucketIndex;
    const int32_t entries = t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    IndexAngles(index, t.referencePairs, entries);
    IndexLengths(index, t.referencePairs, entries);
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

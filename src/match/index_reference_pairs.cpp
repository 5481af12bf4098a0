#include "match/pair_tables.h"
#include "match/small_tables.h"

namespace quorvane {

namespace {

// For each angle the two neighbouring buckets that its +-10 steps fall into:
// a probe pair whose angles are each within 10 steps of an entry's finds the
// entry in the one bucket of its own angles.
struct AngleBuckets {
    uint8_t low[256], high[256];  // angle bytes 240..255 wrap like any other
};
constexpr AngleBuckets kNeighbourBuckets = [] {
    AngleBuckets b{};
    for (int a = 0; a < 256; ++a) {
        b.low[a] = AngleBucketTable[static_cast<size_t>((a + 230) % 240)];
        b.high[a] = AngleBucketTable[static_cast<size_t>((a + 10) % 240)];
    }
    return b;
}();

// The four buckets of entry e: rows of its first angle's two buckets times
// columns of its second angle's. The reversed entry has the transposed ones.
void BucketsOf(const PairEntry& e, int32_t out[4]) {
    const int32_t a1 = kNeighbourBuckets.low[e.angleFirst] * kAngleBuckets;
    const int32_t a2 = kNeighbourBuckets.high[e.angleFirst] * kAngleBuckets;
    const int32_t b1 = kNeighbourBuckets.low[e.angleSecond], b2 = kNeighbourBuckets.high[e.angleSecond];
    out[0] = a1 + b1;
    out[1] = a1 + b2;
    out[2] = a2 + b1;
    out[3] = a2 + b2;
}

}  // namespace

void IndexReferencePairs(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    PairBucketIndex& index = t.bucketIndex;
    const int32_t entries = t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    int32_t (*buckets)[4] = t.scratch.entryBuckets;
    int32_t count[kPairBuckets] = {};
    for (int32_t e = 0; e < entries; ++e) {
        BucketsOf(t.referencePairs[e], buckets[e]);
        for (int q = 0; q < 4; ++q) ++count[buckets[e][q]];
    }
    int32_t next[kPairBuckets];
    int32_t start = 0;
    for (int b = 0; b < kPairBuckets; ++b) {
        index.start[b] = static_cast<int16_t>(start);
        index.count[b] = static_cast<int16_t>(count[b]);
        next[b] = start;
        start += count[b];
    }
    for (int32_t e = 0; e < entries; ++e) {
        const PairEntry& pe = t.referencePairs[e];
        for (int q = 0; q < 4; ++q) {
            const int32_t pos = next[buckets[e][q]]++;
            index.entries[pos] = static_cast<int16_t>(e);
            index.length[pos] = pe.length;
            index.angleFirst[pos] = pe.angleFirst;
            index.angleSecond[pos] = pe.angleSecond;
        }
    }
    // What the similarity compares of each entry's two minutiae.
    uint64_t features[256] = {};  // by any position byte an entry may hold
    const int32_t n = ListCount(t.reference);
    for (int32_t i = 0; i < n; ++i) features[i] = MinutiaFeatures(t.reference.minutiae[i]);
    for (int32_t e = 0; e < entries; ++e) {
        const PairEntry& pe = t.referencePairs[e];
        t.referenceEnds[e] = features[pe.first] | features[pe.second] << 32;
    }
    t.referenceReady = kReferenceReady;
}

}  // namespace quorvane

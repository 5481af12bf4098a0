#include "match/pair_tables.h"
#include "minutiae/geometry.h"

namespace quorvane {

namespace {

// The four buckets of an entry: each of its angles +-10 falls into two
// neighbouring buckets, so a probe pair whose angles are each within 10 steps
// finds the entry in the one bucket of its own angles.
void BucketsOf(const PairEntry& e, int32_t out[4]) {
    const int32_t a1 = AngleBucketTable[static_cast<size_t>(WrapDirection(e.angleFirst - 10))];
    const int32_t a2 = AngleBucketTable[static_cast<size_t>(WrapDirection(e.angleFirst + 10))];
    const int32_t b1 = AngleBucketTable[static_cast<size_t>(WrapDirection(e.angleSecond - 10))];
    const int32_t b2 = AngleBucketTable[static_cast<size_t>(WrapDirection(e.angleSecond + 10))];
    out[0] = a1 * kAngleBuckets + b1;
    out[1] = a1 * kAngleBuckets + b2;
    out[2] = a2 * kAngleBuckets + b1;
    out[3] = a2 * kAngleBuckets + b2;
}

}  // namespace

void IndexReferencePairs(WorkArea& area) {
    MatcherTables& t = MatcherTablesOf(area);
    PairBucketIndex& index = t.bucketIndex;
    const int32_t entries = t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    for (int b = 0; b < kPairBuckets; ++b) index.count[b] = 0;
    int32_t buckets[4];
    for (int32_t e = 0; e < entries; ++e) {
        BucketsOf(t.referencePairs[e], buckets);
        for (int32_t b : buckets) ++index.count[b];
    }
    int16_t next[kPairBuckets];
    int32_t start = 0;
    for (int b = 0; b < kPairBuckets; ++b) {
        index.start[b] = static_cast<int16_t>(start);
        next[b] = static_cast<int16_t>(start);
        start += index.count[b];
    }
    for (int32_t e = 0; e < entries; ++e) {
        BucketsOf(t.referencePairs[e], buckets);
        for (int32_t b : buckets) index.entries[next[b]++] = static_cast<int16_t>(e);
    }
    t.referenceReady = kReferenceReady;
}

}  // namespace quorvane

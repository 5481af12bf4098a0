// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "match/pair_tables.h"
#include "match/small_tables.h"

namespace quorvane {

namespace {

// The positions by first angle (see PairBucketIndex): a counting sort by
// first angle, the runs of angles 230..239 and 0..9 placed a second time
// before and after the others; with each entry, what the similarity compares
// of it and its two minutiae.
void LayOut(MatcherTables& t, int32_t entries) {
    PairBucketIndex& index = t.bucketIndex;
    const PairEntry* const table = t.referencePairs;
    // The counts by place of the unrolled circle (angles 230..239, 0..239,
    // 0..9), one slot later: sums[k + 1] counts place k, so that the running
    // sums of sums are the firstAt of every place.
    uint16_t* const sums = t.scratch.placeSums;
    std::memset(sums, 0, sizeof t.scratch.placeSums);
    for (int32_t e = 0; e < entries; ++e) ++sums[WrapSmall(table[e].angleFirst) + kAngleWindow + 1];
    std::memcpy(sums + 1, sums + 241, sizeof(uint16_t) * kAngleWindow);
    std::memcpy(sums + 251, sums + kAngleWindow + 1, sizeof(uint16_t) * kAngleWindow);
    RunningSums16(sums, kPlaceSums);  // at most 800 positions
    constexpr int32_t kPlaces = 240 + 2 * kAngleWindow;
    std::memcpy(index.firstAt, sums, sizeof index.firstAt);
    const int32_t run = sums[kPlaces];
    index.positions = run;
    int16_t next[kPlaces + 1];
    std::memcpy(next, index.firstAt, sizeof next);

    uint64_t features[256] = {};  // by any position byte an entry may hold
    const int32_t n = ListCount(t.reference);
    for (int32_t i = 0; i < n; ++i) features[i] = MinutiaFeatures(t.reference.minutiae[i]);
    for (int32_t e = 0; e < entries; ++e) {
        const PairEntry pe = table[e];
        SetPairFeatures(t.referenceFeatures[e], pe, features[pe.first], features[pe.second]);
        const int32_t a = WrapSmall(pe.angleFirst);
        const uint8_t b = static_cast<uint8_t>(WrapSmall(pe.angleSecond));
        const auto place = [&](int32_t slot) {
            const int32_t pos = next[slot]++;
            index.entryAt[pos] = static_cast<int16_t>(e);
            index.secondAt[pos] = b;
            index.lengthAt[pos] = pe.length;
        };
        place(a + kAngleWindow);
        if (a >= 240 - kAngleWindow) place(a - 240 + kAngleWindow);
        if (a < kAngleWindow) place(a + 240 + kAngleWindow);
    }
    std::memset(index.entryAt + run, 0, sizeof(int16_t) * kPositionPadding);
    std::memset(index.secondAt + run, 0, kPositionPadding);
    std::memset(index.lengthAt + run, 0, kPositionPadding);
}

}  // namespace

void IndexReferencePairs(MatcherTables& t) {
    const int32_t entries = t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    LayOut(t, entries);
    t.referenceReady = kReferenceReady;
}

}  // namespace quorvane

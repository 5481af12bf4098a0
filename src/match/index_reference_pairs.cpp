#include "match/pair_tables.h"
#include "match/small_tables.h"

namespace quorvane {

namespace {

// The positions by first angle (see PairBucketIndex): a counting sort by
// first angle, the runs of angles 230..239 and 0..9 placed a second time
// before and after the others.
void LayOut(MatcherTables& t, int32_t entries) {
    PairBucketIndex& index = t.bucketIndex;
    const PairEntry* const table = t.referencePairs;
    int16_t* const count = t.scratch.angleCount;
    for (int32_t x = 0; x < 240; ++x) count[x] = 0;
    for (int32_t e = 0; e < entries; ++e) ++count[WrapSmall(table[e].angleFirst)];
    int16_t next[240 + 2 * kAngleWindow + 1];
    int32_t run = 0;
    for (int32_t v = -kAngleWindow; v <= 240 + kAngleWindow; ++v) {
        index.firstAt[v + kAngleWindow] = static_cast<int16_t>(run);
        next[v + kAngleWindow] = static_cast<int16_t>(run);
        if (v < 240 + kAngleWindow) run += count[v < 0 ? v + 240 : v < 240 ? v : v - 240];
    }
    index.positions = run;
    const auto place = [&](int32_t virtualAngle, int32_t e) {
        const int32_t pos = next[virtualAngle + kAngleWindow]++;
        index.entryAt[pos] = static_cast<int16_t>(e);
        index.secondAt[pos] = static_cast<uint8_t>(WrapSmall(table[e].angleSecond));
        index.lengthAt[pos] = table[e].length;
    };
    for (int32_t e = 0; e < entries; ++e) {
        const int32_t a = WrapSmall(table[e].angleFirst);
        place(a, e);
        if (a >= 240 - kAngleWindow) place(a - 240, e);
        if (a < kAngleWindow) place(a + 240, e);
    }
    for (int32_t pos = run; pos < run + kPositionPadding; ++pos) {
        index.entryAt[pos] = 0;
        index.secondAt[pos] = index.lengthAt[pos] = 0;
    }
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

#include "match/alignment.h"
#include "match/pair_tables.h"
#include "minutiae/geometry.h"

namespace quorvane {

namespace {

constexpr int32_t kLengthWindow = 12;
constexpr int32_t kAngleTolerance = 10;
constexpr int32_t kBaseSimilarity = 963;
constexpr int32_t kMinSimilarity = 165;  // a candidate must exceed it

// The parts of a minutia that the similarity compares.
struct MinutiaFeatures {
    uint8_t type[kMaxMinutiae];
    uint8_t spread[kMaxMinutiae];  // attribute bits 0..5, the orientation spread
    uint8_t period[kMaxMinutiae];  // attribute bits 6..11, the ridge-period measure
};

void FeaturesOf(const MinutiaList& list, MinutiaFeatures& f) {
    const int32_t n = ListCount(list);
    for (int32_t i = 0; i < n; ++i) {
        const Minutia& m = list.minutiae[i];
        f.type[i] = m.type;
        f.spread[i] = static_cast<uint8_t>(m.attributes & 63);
        f.period[i] = static_cast<uint8_t>(m.attributes >> 6 & 63);
    }
}

// Similarity of probe pair p and reference entry r whose lengths are within
// the window and whose angles are each within 10 steps; 0 when rejected.
int32_t Similarity(const PairEntry& p, const MinutiaFeatures& pf, const PairEntry& r,
                   const MinutiaFeatures& rf, int32_t da, int32_t db) {
    int32_t s = kBaseSimilarity - 44 * Abs32(int32_t{r.length} - p.length) - 30 * (da + db);
    if (s <= kMinSimilarity) return 0;
    const int agreeing = (pf.type[p.first] == rf.type[r.first]) + (pf.type[p.second] == rf.type[r.second]);
    if (agreeing == 2)
        s = (s * 1229 + 512) / 1024;
    else if (agreeing == 0)
        s = (s * 853 + 512) / 1024;
    const int32_t u = Abs32(int32_t{pf.spread[p.first]} - rf.spread[r.first]);
    const int32_t v = Abs32(int32_t{pf.spread[p.second]} - rf.spread[r.second]);
    if (u >= 16 || v >= 16) return 0;
    s = (32 - u - v) * s / 32;
    if (s == 0) return 0;
    const int32_t w = Abs32(int32_t{pf.period[p.first]} - rf.period[r.first]);
    const int32_t t = Abs32(int32_t{pf.period[p.second]} - rf.period[r.second]);
    if (w >= 32 || t >= 32 || w + t >= 40) return 0;
    return (40 - w - t) * s / 40;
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
    for (int32_t i = 0; i < probePairs; ++i) {
        s.probeBest[i] = 0;
        s.probePartner[i] = -1;
    }
    for (int32_t e = 0; e < entries; ++e) {
        s.entryBest[e] = 0;
        s.entryPartner[e] = -1;
    }

    if (entries > 0) {
        MinutiaFeatures rf, pf;
        FeaturesOf(t.reference, rf);
        FeaturesOf(t.probe, pf);
        const PairBucketIndex& index = t.bucketIndex;
        for (int32_t i = 0; i < probePairs; ++i) {
            const PairEntry& p = t.probePairs[i];
            const int32_t length = p.length;
            const int bucket = AngleBucketTable[p.angleFirst] * kAngleBuckets + AngleBucketTable[p.angleSecond];
            const int16_t* member = index.entries + index.start[bucket];
            const int16_t* const last = member + index.count[bucket];
            for (; member < last; ++member) {
                const int32_t e = *member;
                const PairEntry& r = t.referencePairs[e];
                if (r.length > length + kLengthWindow) break;  // the bucket is sorted by length
                if (r.length < length - kLengthWindow) continue;
                const int32_t da = AngularDifference(p.angleFirst, r.angleFirst);
                if (da > kAngleTolerance) continue;
                const int32_t db = AngularDifference(p.angleSecond, r.angleSecond);
                if (db > kAngleTolerance) continue;
                const int32_t sim = Similarity(p, pf, r, rf, da, db);
                if (sim == 0) continue;
                if (sim > s.probeBest[i]) {
                    s.probeBest[i] = sim;
                    s.probePartner[i] = static_cast<int16_t>(e);
                }
                if (sim > s.entryBest[e]) {
                    s.entryBest[e] = sim;
                    s.entryPartner[e] = static_cast<int16_t>(i);
                }
            }
        }
        // Of the two directions of a reference pair only the better one keeps
        // its partner (the even entry on a tie).
        for (int32_t e = 0; e + 1 < entries; e += 2) {
            if (s.entryBest[e] < s.entryBest[e + 1])
                s.entryPartner[e] = -1;
            else
                s.entryPartner[e + 1] = -1;
        }
    }

    for (int32_t& bin : s.rotationHistogram) bin = 0;
    int32_t matches = 0;
    for (int32_t i = 0; i < probePairs && matches < kMaxMatches; ++i) {
        const int32_t e = s.probePartner[i];
        if (e < 0 || s.entryPartner[e] != i) continue;
        const int32_t sim = s.entryBest[e];
        t.matches[matches++] = PairMatch{static_cast<int16_t>(e), static_cast<int16_t>(i), sim};
        const PairEntry& r = t.referencePairs[e];
        const PairEntry& p = t.probePairs[i];
        s.rotationHistogram[WrapDirection(t.reference.minutiae[r.first].direction -
                                          t.probe.minutiae[p.first].direction)] += sim;
        s.rotationHistogram[WrapDirection(t.reference.minutiae[r.second].direction -
                                          t.probe.minutiae[p.second].direction)] += sim;
    }
    t.matchCount = matches;
}

}  // namespace quorvane

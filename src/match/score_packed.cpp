#include "match/score_packed.h"

#include <bit>
#include <cstring>

#include "match/alignment.h"
#include "match/packed_reference.h"
#include "match/small_tables.h"
#include "minutiae/geometry.h"

namespace quorvane {

namespace {

constexpr int32_t kBaseSimilarity = 963;
constexpr int32_t kMinSimilarity = 165;
constexpr int32_t kSegmentTolerance = 11;
constexpr int32_t kEndDisagreement = 16;
constexpr int32_t kMaxOffset = 256;

// Similarity of a probe pair and a reference entry that lie within the
// windows of length and angles; 0 when the candidate is rejected.
int32_t Similarity(const PairFeatures& probe, const PairFeatures& entry) {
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

// What the similarity compares of packed minutia m (see MinutiaFeatures).
uint64_t PackedMinutiaFeatures(const PackedView& r, int32_t m) {
    return uint64_t{r.type[m]} | uint64_t{r.spread[m]} << 16 | uint64_t{r.period[m]} << 32;
}

void SetEntryFeatures(PairFeatures& out, int32_t length, int32_t a, int32_t b, uint64_t first, uint64_t second) {
    const uint64_t ends = first | second << 8;
    out.low = static_cast<uint64_t>(length) | static_cast<uint64_t>(a) << 8 | static_cast<uint64_t>(b) << 16 |
              ends << 24;
    out.high = ends >> 40;
}

// Scores the gathered candidates and takes them into the best keys.
void TakeCandidates(const ProbeSide& probe, PackedScratch& w, int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t c = w.candidates[j];
        const int32_t e = static_cast<int32_t>(c & 0xFFFFu), i = static_cast<int32_t>(c >> 16);
        const int32_t sim = Similarity(probe.features[i], w.entryFeatures[e]);
        if (sim <= 0) continue;
        const int32_t pk = sim << 10 | (1023 - e), ek = sim << 8 | (255 - i);
        if (pk > w.probeKey[i]) w.probeKey[i] = pk;
        if (ek > w.entryKey[e]) w.entryKey[e] = ek;
    }
}

int32_t Gather(uint32_t* candidates, int32_t count, const uint64_t* set, int32_t words, uint32_t entry) {
    for (int32_t k = 0; k < words; ++k)
        for (uint64_t bits = set[k]; bits; bits &= bits - 1)
            candidates[count++] = static_cast<uint32_t>(64 * k + std::countr_zero(bits)) << 16 | entry;
    return count;
}

int32_t TurnSegment(int32_t segment, int32_t r) {
    const int32_t s = segment + r;
    return s >= 240 ? s - 240 : s;
}

bool Near(int32_t ex, int32_t ey) {
    if (ex < -16 || ex > 16 || ey < -16 || ey > 16) return false;
    return ex * ex + ey * ey <= 361;
}

// The score of a sum of similarities for R reference entries and P probe pairs.
int32_t ScoreOfSum(int32_t sum, int32_t referenceEntries, int32_t probePairs) {
    const int32_t c = (referenceEntries > 100 ? sum * 100 / referenceEntries : sum) +
                      (probePairs > 50 ? sum * 50 / probePairs : sum);
    return (36 * c + 512) / 1024;
}

int32_t ScorePlain(const ProbeSide& probe, const uint8_t* packed, PackedScratch& w, int32_t floor) {
    const PackedView r = ViewPacked(packed);
    if (probe.pairCount == 0 || r.pairs == 0) return 0;
    const int32_t pairs = r.pairs, words = probe.setWords;

    // Candidates of every reference entry, scored in batches.
    uint64_t touched[kPairSetWords] = {};
    int32_t gathered = 0;
    for (int32_t p = 0; p < pairs; ++p) {
        const int32_t length = r.length[p], a = r.angleFirst[p], b = r.angleSecond[p];
        uint64_t forward[kPairSetWords], reverse[kPairSetWords];
        uint64_t anyForward = 0, anyReverse = 0;
        for (int32_t k = 0; k < words; ++k) {
            const uint64_t l = probe.nearLength[length][k];
            forward[k] = probe.nearFirst[a][k] & probe.nearSecond[b][k] & l;
            reverse[k] = probe.nearFirst[b][k] & probe.nearSecond[a][k] & l;
            anyForward |= forward[k];
            anyReverse |= reverse[k];
            touched[k] |= forward[k] | reverse[k];
        }
        if (anyForward | anyReverse) {
            const uint64_t f = PackedMinutiaFeatures(r, r.first[p]), s = PackedMinutiaFeatures(r, r.second[p]);
            if (anyForward) {
                SetEntryFeatures(w.entryFeatures[2 * p], length, a, b, f, s);
                gathered = Gather(w.candidates, gathered, forward, words, static_cast<uint32_t>(2 * p));
            }
            if (anyReverse) {
                SetEntryFeatures(w.entryFeatures[2 * p + 1], length, b, a, s, f);
                gathered = Gather(w.candidates, gathered, reverse, words, static_cast<uint32_t>(2 * p + 1));
            }
            if (gathered >= kPackedBatch) {
                TakeCandidates(probe, w, gathered);
                gathered = 0;
            }
        }
    }
    TakeCandidates(probe, w, gathered);

    // Mutual best correspondences in probe order; of the two directions of a
    // reference pair only the one with the larger best keeps its partner.
    int32_t matches = 0, sumAll = 0;
    for (int32_t k = 0; k < words; ++k) {
        for (uint64_t bits = touched[k]; bits; bits &= bits - 1) {
            const int32_t i = 64 * k + std::countr_zero(bits);
            const int32_t key = w.probeKey[i];
            w.probeKey[i] = 0;
            if (key == 0) continue;
            const int32_t e = 1023 - (key & 1023);
            const int32_t entryKey = w.entryKey[e];
            if ((entryKey & 255) != 255 - i) continue;
            const int32_t sim = entryKey >> 8;
            if (sim + (~e & 1) <= (w.entryKey[e ^ 1] >> 8)) continue;
            w.matches[matches++] = PairMatch{static_cast<int16_t>(e), static_cast<int16_t>(i), sim};
            sumAll += sim;
        }
    }
    std::memset(w.entryKey, 0, sizeof(int32_t) * static_cast<size_t>(2 * pairs));
    if (matches == 0) return 0;
    if (floor > 0 && ScoreOfSum(sumAll, 2 * pairs, probe.pairCount) < floor) return 0;

    // Rotation: the smoothed histogram's first peak.
    for (int32_t q = 0; q < matches; ++q) {
        const PairMatch& m = w.matches[q];
        const int32_t p = m.reference >> 1, i = m.probe;
        const bool forward = (m.reference & 1) == 0;
        const int32_t r1 = forward ? r.first[p] : r.second[p], r2 = forward ? r.second[p] : r.first[p];
        w.rotation[WrapSmall(r.direction[r1] - probe.direction[probe.first[i]])] += m.similarity;
        w.rotation[WrapSmall(r.direction[r2] - probe.direction[probe.second[i]])] += m.similarity;
    }
    int32_t rotation = 0, best = 0;
    for (int32_t n = 0; n < 240; ++n) {
        int32_t v = 0;
        static constexpr int32_t kWeight[9] = {1, 2, 4, 8, 16, 8, 4, 2, 1};
        for (int32_t k = -4; k <= 4; ++k) v += kWeight[k + 4] * w.rotation[(n + k + 240) % 240];
        if (n == 0 || v > best) {
            best = v;
            rotation = n;
        }
    }
    std::memset(w.rotation, 0, sizeof w.rotation);

    // Translation votes of the correspondences whose two minutiae agree.
    const int16_t* const rx = probe.rotatedX[rotation];
    const int16_t* const ry = probe.rotatedY[rotation];
    int32_t xLow = 511, xHigh = 0, yLow = 511, yHigh = 0, kept = 0;
    for (int32_t q = 0; q < matches; ++q) {
        const PairMatch& m = w.matches[q];
        const int32_t p = m.reference >> 1, i = m.probe;
        const bool forward = (m.reference & 1) == 0;
        const int32_t segment = forward ? r.segment[p] : ReverseDirection(r.segment[p]);
        if (AngularDifference(segment, TurnSegment(probe.segment[i], rotation)) > kSegmentTolerance) continue;
        const int32_t r1 = forward ? r.first[p] : r.second[p], r2 = forward ? r.second[p] : r.first[p];
        const int32_t p1 = probe.first[i], p2 = probe.second[i];
        const int32_t ex1 = r.x[r1] - rx[p1], ey1 = r.y[r1] - ry[p1];
        const int32_t ex2 = r.x[r2] - rx[p2], ey2 = r.y[r2] - ry[p2];
        if (Abs32(ex1 - ex2) > kEndDisagreement || Abs32(ey1 - ey2) > kEndDisagreement) continue;
        if (Abs32(ex1) >= kMaxOffset || Abs32(ex2) >= kMaxOffset || Abs32(ey1) >= kMaxOffset ||
            Abs32(ey2) >= kMaxOffset)
            continue;
        const int32_t tx = (ex1 + ex2) / 2 + 256, ty = (ey1 + ey2) / 2 + 256;
        w.translationX[tx] += m.similarity;
        w.translationY[ty] += m.similarity;
        if (tx < xLow) xLow = tx;
        if (tx > xHigh) xHigh = tx;
        if (ty < yLow) yLow = ty;
        if (ty > yHigh) yHigh = ty;
        w.keptX[kept] = static_cast<int16_t>(tx);
        w.keptY[kept] = static_cast<int16_t>(ty);
        w.kept[kept++] = static_cast<int16_t>(q);
    }
    const int32_t dx = FindTranslationPeak(w.translationX, xLow, xHigh);
    const int32_t dy = FindTranslationPeak(w.translationY, yLow, yHigh);
    for (int32_t q = 0; q < kept; ++q) {
        w.translationX[w.keptX[q]] = 0;
        w.translationY[w.keptY[q]] = 0;
    }

    // The correspondences whose minutiae lie close after the alignment.
    int32_t accepted = 0, sum = 0;
    for (int32_t q = 0; q < kept && accepted < kMaxAccepted; ++q) {
        const PairMatch& m = w.matches[w.kept[q]];
        const int32_t p = m.reference >> 1, i = m.probe;
        const bool forward = (m.reference & 1) == 0;
        const int32_t r1 = forward ? r.first[p] : r.second[p], r2 = forward ? r.second[p] : r.first[p];
        const int32_t p1 = probe.first[i], p2 = probe.second[i];
        if (!Near(r.x[r1] - (rx[p1] + dx), r.y[r1] - (ry[p1] + dy)) ||
            !Near(r.x[r2] - (rx[p2] + dx), r.y[r2] - (ry[p2] + dy)))
            continue;
        ++accepted;
        sum += m.similarity;
    }
    const int32_t score = ScoreOfSum(sum, 2 * pairs, probe.pairCount);
    return score < kMaxScore ? score : kMaxScore;
}

}  // namespace

int32_t ScorePacked(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, SimdPath path,
                    int32_t floor) {
    (void)path;
    return ScorePlain(probe, packed, scratch, floor);
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// The body of ScorePacked, shared by its plain, SSE2 and AVX2 forms. Each
// form includes this file into a translation unit of its own and
// instantiates ScoreBody with its kernels; everything here has internal
// linkage and calls no inline function of another header, so that code
// compiled for AVX2 never stands in for the same function of another form.
// The candidate scoring is the matcher's own (match/candidate_scores*.h); the
// rest follows CorrelatePairs and the alignment steps in what it computes but
// not in how (candidate bit sets instead of the bucket index, the peaks from
// the voted bins alone, bounds that stop early), so it is not shared.
#pragma once

#include <cstdint>
#include <cstring>

#include "match/candidate_scores.h"
#include "match/packed_reference.h"
#include "match/score_packed.h"
#include "core/geometry.h"

namespace quorvane {
namespace {

constexpr int32_t kBodySegmentTolerance = 11;
constexpr int32_t kBodyEndDisagreement = 16;
constexpr int32_t kBodyMaxOffset = 256;
constexpr int kRotationPad = 4;  // bins on either side of the rotation histogram, wrapped

inline int32_t BodyAbs(int32_t v) { return v < 0 ? -v : v; }
inline int32_t BodyAngle(int32_t a, int32_t b) {
    const int32_t d = BodyAbs(a - b);
    return d > 120 ? 240 - d : d;
}
// (v mod 240) for v in -255..255.
inline int32_t BodyWrap(int32_t v) {
    v = v < 0 ? v + 240 : v;
    v = v < 0 ? v + 240 : v;
    return v >= 240 ? v - 240 : v;
}
inline int32_t BodyCountTrailing(uint64_t v) { return __builtin_ctzll(v); }

// The first four bytes of a packed pair: length, angles, first minutia.
inline uint32_t BodyPairWord(const PackedView& r, int32_t p) {
    uint32_t v;
    std::memcpy(&v, r.pair + kPairBytes * p, 4);
    return v;
}
inline int32_t BodyPairByte(const PackedView& r, int32_t p, int k) { return r.pair[kPairBytes * p + k]; }

// The probe pair of bit 0 and the entry offset of word k of the two sets.
constexpr uint32_t kGatherBase[8] = {0u << 22, 1u << 22, 2u << 22, 3u << 22, 0u << 22 | 1, 1u << 22 | 1, 2u << 22 | 1, 3u << 22 | 1};

// Appends probe pair << 16 | entry for each candidate of the two sets of
// pair p (sets[0..3] of entry 2p, sets[4..7] of entry 2p + 1), reading only
// the words whose bits are set in words; returns the count.
inline int32_t BodyGather(uint32_t* candidates, int32_t count, const uint64_t* sets, uint32_t words, int32_t p) {
    for (; words; words &= words - 1) {
        const int k = BodyCountTrailing(words);
        uint64_t bits = sets[k];
        const uint32_t base = kGatherBase[k] + static_cast<uint32_t>(2 * p);
        do {
            candidates[count++] = base + (static_cast<uint32_t>(BodyCountTrailing(bits)) << 16);
            bits &= bits - 1;
        } while (bits);
    }
    return count;
}

// Scores the gathered candidates into their keys (kernel K) and takes each
// into the best key of its probe pair and of its reference entry.
template <class K>
void BodyTakeCandidates(const ProbeSide& probe, PackedScratch& w, int32_t count) {
    // The kernels score whole groups; the padding names readable slots.
    for (int32_t j = count; j < (count + 15) / 16 * 16; ++j) w.candidates[j] = 0;
    K::ScoreCandidates(w.candidates, count, w.entryFeatures, probe.features, w.candidateProbeKeys,
                       w.candidateEntryKeys);
    int32_t* const probeKey = w.probeKey;
    int32_t* const entryKey = w.entryKey;
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t c = w.candidates[j];
        const uint32_t e = c & 0xFFFFu, i = c >> 16;
        const int32_t pk = w.candidateProbeKeys[j], ek = w.candidateEntryKeys[j];
        const int32_t pOld = probeKey[i];
        probeKey[i] = pk > pOld ? pk : pOld;
        const int32_t eOld = entryKey[e];
        entryKey[e] = ek > eOld ? ek : eOld;
    }
}

inline bool BodyNear(int32_t ex, int32_t ey) {
    if (ex < -16 || ex > 16 || ey < -16 || ey > 16) return false;
    return ex * ex + ey * ey <= 361;
}

// The score of a sum of similarities for R reference entries and P probe pairs.
inline int32_t BodyScoreOfSum(int32_t sum, int32_t referenceEntries, int32_t probePairs) {
    const int32_t c = (referenceEntries > 100 ? sum * 100 / referenceEntries : sum) +
                      (probePairs > 50 ? sum * 50 / probePairs : sum);
    return (36 * c + 512) / 1024;
}

// The translation of one axis, the first centre of the heaviest 11-bin
// window over low..high, from the voted bins alone (the histogram is zero
// elsewhere). A window's sum grows only where a bin enters it, at centre
// bin - 5, so the first peak lies at low or at such a centre: the voted
// bins are taken in order (from a bit set) and the window slid over them.
inline int32_t BodySparsePeak(const int32_t* histogram, const int16_t* voted, int32_t votes, int32_t low,
                              int32_t high) {
    constexpr int32_t kHalfWindow = 5;
    if (low < kHalfWindow) low = kHalfWindow;
    if (high > 511 - kHalfWindow) high = 511 - kHalfWindow;
    if (high < low) return 0;
    uint64_t occupied[8] = {};
    for (int32_t q = 0; q < votes; ++q) occupied[voted[q] >> 6] |= uint64_t{1} << (voted[q] & 63);
    int16_t bins[kMaxMatches];
    int32_t n = 0;
    for (int k = 0; k < 8; ++k)
        for (uint64_t bits = occupied[k]; bits; bits &= bits - 1) bins[n++] = static_cast<int16_t>(64 * k + BodyCountTrailing(bits));
    int32_t peak = low, best = -1, window = 0, enter = 0, leave = 0;
    const auto consider = [&](int32_t c) {
        while (enter < n && bins[enter] <= c + kHalfWindow) window += histogram[bins[enter++]];
        while (leave < enter && bins[leave] < c - kHalfWindow) window -= histogram[bins[leave++]];
        if (window > best) {
            best = window;
            peak = c;
        }
    };
    consider(low);
    for (int32_t j = 0; j < n; ++j) {
        const int32_t c = bins[j] - kHalfWindow;
        if (c <= low) continue;
        if (c > high) break;
        consider(c);
    }
    return peak - 256;
}

// Kernels K provide:
//   MinutiaFeature(type, spread, period) and EntryFeatures(out, pair part,
//     first, second): what the similarity compares of a reference minutia
//     (in a form of the kernels' choice) and of a reference entry (its
//     PairFeatures, from length | angle at first << 8 | angle at second << 16
//     and the features of its two minutiae);
//   MinutiaSets(probe, spread, period, out): the probe pairs whose first
//     minutia (out.first) and whose second (out.second) a reference minutia
//     of that spread and period can meet with a similarity above 0;
//   PairSets(probe, length, a, b, first, second, sets): the candidate sets
//     of the two entries of a pair whose minutiae have the MinutiaSets first
//     and second (forward in sets[0..3], reverse in sets[4..7]); returns the
//     words that hold candidates (bit k for sets[k]);
//   KeysSet(keys, count, set): the set of the keys 0..count-1 that are not
//     0 (keys past count are 0 and readable up to a multiple of 8);
//   ScoreCandidates(...): the keys of candidates 0..count-1, see
//     MatcherScratch::probeKey (count rounded up to 16 must be readable);
//   RotationPeak(padded): the first peak of the smoothed rotation histogram
//     held at padded[4 + n] with the four bins on either side wrapped.
template <class K>
int32_t ScoreBody(const ProbeSide& probe, const uint8_t* packed, PackedScratch& w, int32_t floor) {
    const PackedView r = ViewPacked(packed);
    if (probe.pairCount == 0 || r.pairs == 0) return 0;
    const int32_t pairs = r.pairs;

    // What the similarity compares of each reference minutia.
    uint64_t* const minutiaFeatures = w.minutiaFeatures;
    for (int32_t m = 0; m < r.minutiae; ++m) {
        minutiaFeatures[m] = K::MinutiaFeature(r.type[m], r.spread[m], r.period[m]);
        K::MinutiaSets(probe, r.spread[m], r.period[m], w.minutiaSets[m]);
    }

    // Candidates of every reference entry, scored in batches.
    int32_t gathered = 0;
    for (int32_t p = 0; p < pairs; ++p) {
        alignas(32) uint64_t sets[2 * kPairSetWords];  // of entries 2p and 2p + 1
        const uint32_t word = BodyPairWord(r, p);
        const uint32_t length = word & 0xFFu, a = word >> 8 & 0xFFu, b = word >> 16 & 0xFFu;
        const uint32_t first = word >> 24, second = r.pair[kPairBytes * p + kPairSecond];
        // Bits 0..3: the words of entry 2p's set that hold a candidate; 4..7: of 2p + 1's.
        const uint32_t words = K::PairSets(probe, length, a, b, w.minutiaSets[first], w.minutiaSets[second], sets);
        if (words == 0) continue;
        const uint64_t f = minutiaFeatures[first], s = minutiaFeatures[second];
        if (words & 15) K::EntryFeatures(w.entryFeatures[2 * p], word & 0xFFFFFFu, f, s);
        if (words >> 4) K::EntryFeatures(w.entryFeatures[2 * p + 1], length | b << 8 | a << 16, s, f);
        gathered = BodyGather(w.candidates, gathered, sets, words, p);
        if (gathered >= kPackedBatch) {
            BodyTakeCandidates<K>(probe, w, gathered);
            gathered = 0;
        }
    }
    if (gathered > 0) BodyTakeCandidates<K>(probe, w, gathered);
    // The probe pairs that have a best.
    alignas(32) uint64_t touched[kPairSetWords];
    K::KeysSet(w.probeKey, probe.pairCount, touched);

    // Mutual best correspondences in probe order; of the two directions of a
    // reference pair only the one with the larger best keeps its partner
    // (the even entry on a tie). Every probe key is cleared on the way. Each
    // votes for the rotation that brings its probe minutiae's directions onto
    // those of its entry's, into the histogram's bin and, near either end,
    // its wrapped copy.
    int32_t* const bins = w.rotation;
    const auto vote = [bins](int32_t v, int32_t similarity) {
        bins[kRotationPad + v] += similarity;
        if (v < kRotationPad) bins[kRotationPad + 240 + v] += similarity;
        if (v >= 240 - kRotationPad) bins[v - (240 - kRotationPad)] += similarity;
    };
    int32_t matches = 0, sumAll = 0;
    for (int k = 0; k < kPairSetWords; ++k) {
        for (uint64_t bits = touched[k]; bits; bits &= bits - 1) {
            const int32_t i = 64 * k + BodyCountTrailing(bits);
            const int32_t key = w.probeKey[i];
            w.probeKey[i] = 0;
            const int32_t e = 1023 - (key & 1023);
            const int32_t entryKey = w.entryKey[e];
            if ((entryKey & 255) != 255 - i) continue;
            const int32_t sim = entryKey >> 8;
            if (sim + (~e & 1) <= (w.entryKey[e ^ 1] >> 8)) continue;
            const uint8_t* const pair = r.pair + kPairBytes * (e >> 1);
            const int32_t segment = pair[kPairSegment];
            PackedMatch& m = w.matches[matches++];
            m.referenceFirst = pair[(e & 1) ? kPairSecond : kPairFirst];
            m.referenceSecond = pair[(e & 1) ? kPairFirst : kPairSecond];
            m.referenceSegment = static_cast<uint8_t>((e & 1) ? (segment < 120 ? segment + 120 : segment - 120) : segment);
            m.probeFirst = probe.first[i];
            m.probeSecond = probe.second[i];
            m.probeSegment = probe.segment[i];
            m.probe = static_cast<int16_t>(i);
            m.similarity = sim;
            sumAll += sim;
            vote(BodyWrap(r.direction[m.referenceFirst] - probe.direction[m.probeFirst]), sim);
            vote(BodyWrap(r.direction[m.referenceSecond] - probe.direction[m.probeSecond]), sim);
        }
    }
    std::memset(w.entryKey, 0, sizeof(int32_t) * static_cast<size_t>(2 * pairs));
    if (matches == 0) return 0;
    // Rotation: the first peak of the smoothed histogram.
    const int32_t rotation = K::RotationPeak(bins);
    std::memset(bins, 0, sizeof w.rotation);
    // Only the correspondences found so far can count: a bound of the score.
    if (floor > 0 && BodyScoreOfSum(sumAll, 2 * pairs, probe.pairCount) < floor) return 0;

    // Translation votes of the correspondences whose two minutiae agree on it.
    const int16_t* const rx = probe.rotatedX[rotation];
    const int16_t* const ry = probe.rotatedY[rotation];
    int32_t xLow = 511, xHigh = 0, yLow = 511, yHigh = 0, kept = 0, sumKept = 0;
    for (int32_t q = 0; q < matches; ++q) {
        const PackedMatch& m = w.matches[q];
        const int32_t turned = m.probeSegment + rotation >= 240 ? m.probeSegment + rotation - 240
                                                                : m.probeSegment + rotation;
        if (BodyAngle(m.referenceSegment, turned) > kBodySegmentTolerance) continue;
        const int32_t ex1 = r.x[m.referenceFirst] - rx[m.probeFirst], ey1 = r.y[m.referenceFirst] - ry[m.probeFirst];
        const int32_t ex2 = r.x[m.referenceSecond] - rx[m.probeSecond], ey2 = r.y[m.referenceSecond] - ry[m.probeSecond];
        if (BodyAbs(ex1 - ex2) > kBodyEndDisagreement || BodyAbs(ey1 - ey2) > kBodyEndDisagreement) continue;
        if (BodyAbs(ex1) >= kBodyMaxOffset || BodyAbs(ex2) >= kBodyMaxOffset || BodyAbs(ey1) >= kBodyMaxOffset ||
            BodyAbs(ey2) >= kBodyMaxOffset)
            continue;
        const int32_t tx = (ex1 + ex2) / 2 + 256, ty = (ey1 + ey2) / 2 + 256;
        w.translationX[tx] += m.similarity;
        w.translationY[ty] += m.similarity;
        xLow = tx < xLow ? tx : xLow;
        xHigh = tx > xHigh ? tx : xHigh;
        yLow = ty < yLow ? ty : yLow;
        yHigh = ty > yHigh ? ty : yHigh;
        w.keptX[kept] = static_cast<int16_t>(tx);
        w.keptY[kept] = static_cast<int16_t>(ty);
        w.kept[kept++] = static_cast<int16_t>(q);
        sumKept += m.similarity;
    }
    // Only the kept correspondences can count: a closer bound of the score.
    if (floor > 0 && BodyScoreOfSum(sumKept, 2 * pairs, probe.pairCount) < floor) {
        for (int32_t q = 0; q < kept; ++q) {
            w.translationX[w.keptX[q]] = 0;
            w.translationY[w.keptY[q]] = 0;
        }
        return 0;
    }
    const int32_t dx = BodySparsePeak(w.translationX, w.keptX, kept, xLow, xHigh);
    const int32_t dy = BodySparsePeak(w.translationY, w.keptY, kept, yLow, yHigh);
    for (int32_t q = 0; q < kept; ++q) {
        w.translationX[w.keptX[q]] = 0;
        w.translationY[w.keptY[q]] = 0;
    }

    // The correspondences whose minutiae lie close after the alignment.
    int32_t accepted = 0, sum = 0;
    for (int32_t q = 0; q < kept && accepted < kMaxAccepted; ++q) {
        const PackedMatch& m = w.matches[w.kept[q]];
        if (!BodyNear(r.x[m.referenceFirst] - (rx[m.probeFirst] + dx), r.y[m.referenceFirst] - (ry[m.probeFirst] + dy)) ||
            !BodyNear(r.x[m.referenceSecond] - (rx[m.probeSecond] + dx), r.y[m.referenceSecond] - (ry[m.probeSecond] + dy)))
            continue;
        ++accepted;
        sum += m.similarity;
    }
    const int32_t score = BodyScoreOfSum(sum, 2 * pairs, probe.pairCount);
    return score < kMaxScore ? score : kMaxScore;
}

// The plain kernels, the reference of the others.
struct PlainKernels {
    // Type in byte 0, spread in byte 2, period in byte 4.
    static uint64_t MinutiaFeature(uint32_t type, uint32_t spread, uint32_t period) {
        return uint64_t{type} | uint64_t{spread} << 16 | uint64_t{period} << 32;
    }
    static void EntryFeatures(PairFeatures& out, uint32_t pairPart, uint64_t first, uint64_t second) {
        const uint64_t ends = first | second << 8;
        out.low = pairPart | ends << 24;
        out.high = ends >> 40;
    }

    static void MinutiaSets(const ProbeSide& probe, uint32_t spread, uint32_t period, AngleSets& out) {
        for (int k = 0; k < kPairSetWords; ++k) {
            out.first[k] = probe.nearSpread[spread].first[k] & probe.nearPeriod[period].first[k];
            out.second[k] = probe.nearSpread[spread].second[k] & probe.nearPeriod[period].second[k];
        }
    }

    static uint32_t PairSets(const ProbeSide& probe, uint32_t length, uint32_t a, uint32_t b, const AngleSets& first,
                             const AngleSets& second, uint64_t* sets) {
        const uint64_t* const l = probe.nearLength[length];
        const AngleSets& na = probe.nearAngle[a];
        const AngleSets& nb = probe.nearAngle[b];
        uint32_t words = 0;
        for (int k = 0; k < kPairSetWords; ++k) {
            sets[k] = na.first[k] & nb.second[k] & l[k] & first.first[k] & second.second[k];
            sets[kPairSetWords + k] = nb.first[k] & na.second[k] & l[k] & second.first[k] & first.second[k];
            words |= static_cast<uint32_t>(sets[k] != 0) << k | static_cast<uint32_t>(sets[kPairSetWords + k] != 0) << (4 + k);
        }
        return words;
    }

    static void KeysSet(const int32_t* keys, int32_t count, uint64_t* set) {
        for (int k = 0; k < kPairSetWords; ++k) set[k] = 0;
        for (int32_t i = 0; i < count; ++i) set[i >> 6] |= static_cast<uint64_t>(keys[i] != 0) << (i & 63);
    }

    static void ScoreCandidates(const uint32_t* candidates, int32_t count, const PairFeatures* entries,
                                const PairFeatures* probes, int32_t* probeKeys, int32_t* entryKeys) {
        ScoreCandidatesPlain(candidates, count, entries, probes, probeKeys, entryKeys);
    }

    static int32_t RotationPeak(const int32_t* padded) {
        int32_t peak = 0, best = -1;
        for (int32_t n = 0; n < 240; ++n) {
            const int32_t* p = padded + n;
            const int32_t v =
                (p[0] + p[8]) + ((p[1] + p[7]) << 1) + ((p[2] + p[6]) << 2) + ((p[3] + p[5]) << 3) + (p[4] << 4);
            if (v > best) {
                best = v;
                peak = n;
            }
        }
        return peak;
    }
};

}  // namespace
}  // namespace quorvane

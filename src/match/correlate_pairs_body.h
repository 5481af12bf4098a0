// SPDX-License-Identifier: Apache-2.0
// The body of CorrelatePairs, shared by its plain, SSE2 and AVX2 forms: each
// form's file includes this header and instantiates CorrelateBody with its
// kernels (NearInRun: the positions of a run near a probe pair;
// ScoreCandidates: the keys of the gathered candidates). Everything here has
// internal linkage, so that code compiled for AVX2 never stands in for the
// same function of another form.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/geometry.h"
#include "core/simd.h"
#include "match/alignment.h"
#include "match/candidate_scores.h"
#include "match/matcher_tables.h"
#include "match/small_tables.h"

namespace quorvane {
namespace {

// Scores the gathered candidates and takes them into the best keys of their
// probe pairs and reference entries. The larger key wins, whatever the order.
template <class K>
void TakeCandidates(MatcherTables& t, int32_t count) {
    MatcherScratch& s = t.scratch;
    // The kernels score K::kLanes candidates at a time: those past the count
    // up to the next multiple must name valid table slots too.
    for (int32_t j = count; j < (count + K::kLanes - 1) / K::kLanes * K::kLanes; ++j) s.candidates[j] = 0;
    K::ScoreCandidates(s.candidates, count, t.referenceFeatures, s.probeFeatures, s.candidateProbeKeys,
                    s.candidateEntryKeys);
    const uint32_t* const candidates = s.candidates;
    const int32_t* const probeKeys = s.candidateProbeKeys;
    const int32_t* const entryKeys = s.candidateEntryKeys;
    int32_t* const probeKey = s.probeKey;
    int32_t* const entryKey = s.entryKey;
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t c = candidates[j];
        const uint32_t e = c & 0xFFFFu, i = c >> 16;
        const int32_t pk = probeKeys[j], ek = entryKeys[j];
        const int32_t pOld = probeKey[i];
        probeKey[i] = pk > pOld ? pk : pOld;
        const int32_t eOld = entryKey[e];
        entryKey[e] = ek > eOld ? ek : eOld;
    }
}

// Appends pair | the entry at each set bit's position to the candidates;
// returns the new count. The first five are written without a branch (a
// missing one writes past the end and does not count), as most runs hold no
// more. Where the processor counts bits in one instruction (the AVX2 form),
// they go to fixed places and the count is added once; with no bit left the
// position is 64, which the index's padding keeps readable. Elsewhere each
// adds its own bit and an exhausted set reads the top position.
QUORVANE_ALWAYS_INLINE int32_t Gather(uint32_t* candidates, int32_t count, uint64_t bits, uint32_t pair,
                                      const int16_t* entryAt) {
#if defined(__POPCNT__)
    uint32_t* const to = candidates + count;
    const int32_t found = std::popcount(bits);
    for (int k = 0; k < 5; ++k) {
        to[k] = pair | static_cast<uint16_t>(entryAt[std::countr_zero(bits)]);
        bits &= bits - 1;
    }
    for (int k = 5; bits; ++k, bits &= bits - 1) to[k] = pair | static_cast<uint16_t>(entryAt[std::countr_zero(bits)]);
    return count + found;
#else
    for (int k = 0; k < 5; ++k) {
        candidates[count] = pair | static_cast<uint16_t>(entryAt[std::countr_zero(bits | uint64_t{1} << 63)]);
        count += bits != 0;
        bits &= bits - 1;
    }
    for (; bits; bits &= bits - 1) candidates[count++] = pair | static_cast<uint16_t>(entryAt[std::countr_zero(bits)]);
    return count;
#endif
}

template <class K>
void CorrelateBody(MatcherTables& t) {
    MatcherScratch& s = t.scratch;
    const bool ready = t.referenceReady == kReferenceReady;
    const int32_t probePairs = t.probePairCount < 0 ? 0 : t.probePairCount > kMaxPairs ? kMaxPairs : t.probePairCount;
    const int32_t entries = !ready || t.referencePairCount < 0 ? 0
                            : t.referencePairCount > kMaxReferenceEntries ? kMaxReferenceEntries
                                                                          : t.referencePairCount;
    std::memset(s.probeKey, 0, sizeof(int32_t) * static_cast<size_t>(probePairs));
    // One slot more for an odd count: the missing pair of the last entry.
    std::memset(s.entryKey, 0, sizeof(int32_t) * static_cast<size_t>(entries + (entries & 1)));

    if (entries > 0) {
        uint64_t features[kMaxMinutiae];
        const int32_t n = ListCount(t.probe);
        for (int32_t m = 0; m < n; ++m) features[m] = MinutiaFeatures(t.probe.minutiae[m]);
        const PairBucketIndex& index = t.bucketIndex;
        int32_t gathered = 0;
        for (int32_t i = 0; i < probePairs; ++i) {
            const PairEntry& p = t.probePairs[i];
            SetPairFeatures(s.probeFeatures[i], p, features[p.first], features[p.second]);
            // The run of positions whose entries lie within 10 steps of the
            // first angle, searched for the second angle and the length.
            const int32_t a = WrapSmall(p.angleFirst), b = WrapSmall(p.angleSecond);
            const int32_t begin = index.firstAt[a], end = index.firstAt[a + 2 * kAngleWindow + 1];
            const uint32_t pair = static_cast<uint32_t>(i) << 16;
            for (int32_t from = begin; from < end; from += 64) {
                const int32_t count = end - from < 64 ? end - from : 64;
                gathered = Gather(s.candidates, gathered, K::NearInRun(index, from, count, p.length, b), pair,
                                  index.entryAt + from);
                if (gathered >= kCandidateBatch) {
                    TakeCandidates<K>(t, gathered);
                    gathered = 0;
                }
            }
        }
        TakeCandidates<K>(t, gathered);
    }
    std::memset(s.rotationHistogram, 0, sizeof s.rotationHistogram);
    // Mutual best correspondences in probe order: probe pair i's best entry
    // e whose best probe pair is i, where of the two directions of a
    // reference pair only the one with the larger best keeps its partner (the
    // even entry on a tie; with an odd entry count the last entry has no pair,
    // and its pair's key slot reads 0). Most probe pairs have none, so the
    // tests are branches. There are never more than 200 probe pairs, so the
    // list cannot overflow.
    int32_t matches = 0;
    for (int32_t i = 0; i < probePairs; ++i) {
        const int32_t key = s.probeKey[i];
        if (key == 0) continue;
        const int32_t e = 1023 - (key & 1023);
        const int32_t entryKey = s.entryKey[e];
        if ((entryKey & 255) != 255 - i) continue;
        const int32_t sim = entryKey >> 8;
        if (sim + (~e & 1) <= (s.entryKey[e ^ 1] >> 8)) continue;
        t.matches[matches++] = PairMatch{static_cast<int16_t>(e), static_cast<int16_t>(i), sim};
        const PairEntry& r = t.referencePairs[e];
        const PairEntry& p = t.probePairs[i];
        s.rotationHistogram[WrapSmall(t.reference.minutiae[r.first].direction - t.probe.minutiae[p.first].direction)] += sim;
        s.rotationHistogram[WrapSmall(t.reference.minutiae[r.second].direction - t.probe.minutiae[p.second].direction)] += sim;
    }
    t.matchCount = matches;
}

}  // namespace
}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// One-to-many scoring: a probe side (computed once per search) against packed
// references (prepared once per gallery). Each score equals
// MatchRecords(reference, probe) for the records they were made from.
#pragma once

#include <cstdint>

#include "match/matcher_tables.h"
#include "match/probe_side.h"
#include "core/simd_dispatch.h"

namespace quorvane {

// Candidates are scored in batches of this many, with room for the two
// directions of one more pair (at most 2 x 200) and the padding of a group.
inline constexpr int kPackedBatch = 512;
inline constexpr int kPackedCandidateRoom = kPackedBatch + 2 * kMaxPairs + 32;

// A correspondence of a reference entry and a probe pair, with what the
// alignment reads of them.
struct PackedMatch {
    uint8_t referenceFirst, referenceSecond;  // the entry's minutiae
    uint8_t probeFirst, probeSecond;          // the probe pair's minutiae
    uint8_t referenceSegment;                 // the entry's segment direction
    uint8_t probeSegment;                     // the probe pair's, before turning
    int16_t probe;                            // the probe pair
    int32_t similarity;
};

// The working memory of one thread. Between comparisons the keys and the
// histograms are all zero again (each comparison clears what it wrote), so
// a comparison touches only what it uses. Make it with NewPackedScratch or
// value-initialise it.
struct alignas(64) PackedScratch {
    PairFeatures entryFeatures[kMaxReferenceEntries];  // of the entries with candidates
    uint64_t minutiaFeatures[kMaxMinutiae];            // of the reference minutiae
    AngleSets minutiaSets[kMaxMinutiae];               // the probe pairs each reference minutia can meet
    alignas(32) int32_t probeKey[kMaxPairs + 8];       // best keys, as in MatcherScratch
    int32_t entryKey[kMaxReferenceEntries];
    alignas(32) uint32_t candidates[kPackedCandidateRoom];  // probe pair << 16 | entry
    alignas(32) int32_t candidateProbeKeys[kPackedCandidateRoom];
    alignas(32) int32_t candidateEntryKeys[kPackedCandidateRoom];
    PackedMatch matches[kMaxMatches];
    int16_t kept[kMaxMatches];
    int16_t keptX[kMaxMatches];  // histogram bins of the kept votes
    int16_t keptY[kMaxMatches];
    // The rotation histogram, bin n at 4 + n, the four bins past either end
    // wrapped around (see ScorePacked).
    alignas(32) int32_t rotation[256];
    int32_t translationX[512];
    int32_t translationY[512];
};

// Score 0..2047 of the probe against the packed reference at packed, as
// MatchRecords(reference, probe) gives it, computed with the given SIMD path
// (every path gives the same score; one the build or the processor lacks
// runs as the widest one below it). With floor > 0 a comparison whose score
// is certainly below floor may stop early and return a value below floor
// (not the score).
int32_t ScorePacked(const ProbeSide& probe, const uint8_t* packed, PackedScratch& scratch, SimdPath path,
                    int32_t floor = 0);

}  // namespace quorvane

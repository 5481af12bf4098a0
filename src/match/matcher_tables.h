// SPDX-License-Identifier: Apache-2.0
// The matcher's tables and their place in the WorkArea.
//
// While a comparison runs, the WorkArea holds, from its start: the reference
// list, its pair table (both directions, sorted by length), its centre, its
// index and the similarity features of its entries; the probe list, its pair table (one direction, generation
// order) and its centre; the correspondences; the MatchResult; then scratch.
// Minutiae are referred to by their position in their list, pair entries by
// their position in their table.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "core/work_area.h"

namespace quorvane {

inline constexpr int kMaxPairs = 200;               // neighbour pairs of one list
inline constexpr int kMaxReferenceEntries = 400;    // both directions of the reference pairs
inline constexpr int kMaxMatches = 200;             // correspondences kept from the search
inline constexpr int kMaxAccepted = 160;            // correspondences that may count in the score
inline constexpr int kMaxResultPairs = 120;         // minutia index pairs in a MatchResult
inline constexpr int kMaxNeighbours = 8;            // neighbours a minutia keeps
inline constexpr int32_t kMaxScore = 2047;
inline constexpr int kRowWidth = 64;                // neighbour rows, padded for 8-lane blocks

// One neighbour pair seen from its first minutia. The three quantities
// length, angleFirst and angleSecond do not change under rotation and shift.
struct PairEntry {
    uint8_t first;        // position of the minutia the pair is seen from
    uint8_t second;       // position of the other minutia
    uint8_t length;       // IntegerSqrt of the squared distance, 20..120
    uint8_t segment;      // Direction from first to second
    uint8_t angleFirst;   // (segment - direction of first) mod 240
    uint8_t angleSecond;  // (segment + 120 - direction of second) mod 240
};

// The reference entries near any probe pair. The entries are laid out by
// first angle (ascending entry within one angle) at positions of a circular
// sequence unrolled once: the entries of first angle 230..239 come first,
// then all entries, then those of first angle 0..9 again, so that the entries
// whose first angle lies within 10 steps of any angle a are one run of
// positions, firstAt[a] .. firstAt[a + 21] - 1 (firstAt is indexed by angle
// + 10), in which each entry appears at most once. Beside each position the
// index keeps the entry's second angle and length, so that a probe pair's
// run is searched 16 positions at a time for the entries within 10 steps of
// its second angle and 12 pixels of its length. It finds exactly the
// candidates of a 12 x 12 grid of 20-step angle buckets (AngleBucketTable,
// a / 20) with every entry in the four buckets of its angles +-10, in which a
// probe pair looks in the one bucket of its own angles: the entries whose two
// angles lie within 10 steps of the probe pair's; the best-candidate keys of
// the correlation make the visiting order irrelevant.
inline constexpr int kLengthWindow = 12;  // candidates differ in length by at most this
inline constexpr int kAngleWindow = 10;   // and in each angle by at most this
inline constexpr int kMaxPositions = 2 * kMaxReferenceEntries;
inline constexpr int kPositionPadding = 64;  // positions read past the end of a run
inline constexpr int kPlaceSums = 264;        // 240 + 2 * kAngleWindow + 1 places, rounded up to 4
struct PairBucketIndex {
    int16_t firstAt[240 + 2 * kAngleWindow + 1];
    int16_t entryAt[kMaxPositions + kPositionPadding];
    uint8_t secondAt[kMaxPositions + kPositionPadding];
    uint8_t lengthAt[kMaxPositions + kPositionPadding];
    int32_t positions;
};

// What the pair similarity compares of a pair and its two minutiae, a byte
// each: length, angle at first, angle at second, the two types, the two
// orientation spreads (attribute bits 0..5), the two ridge-period measures
// (attribute bits 6..11); the rest is 0. Candidates are compared 8 at a time
// by the byte-wise differences of two of these.
// Byte k is bits 8k.. of low (k < 8) or of high.
struct alignas(16) PairFeatures {
    uint64_t low;
    uint64_t high;
};
inline int32_t FeatureOf(const PairFeatures& f, int k) {
    return static_cast<int32_t>((k < 8 ? f.low >> (8 * k) : f.high >> (8 * (k - 8))) & 0xFFu);
}
enum PairFeature { kFeatureLength, kFeatureAngleFirst, kFeatureAngleSecond, kFeatureTypeFirst, kFeatureTypeSecond,
                   kFeatureSpreadFirst, kFeatureSpreadSecond, kFeaturePeriodFirst, kFeaturePeriodSecond };

// Candidates are gathered (probe pair in the high half, reference entry in
// the low) and scored in batches of up to this many, plus room for the
// candidates of one more chunk of 64 positions, the few written past the end
// without a branch and the padding of the last group scored together (16). The bests are
// kept as keys (see MatcherScratch::probeKey), so the order in which the
// candidates are taken does not change them.
inline constexpr int kCandidateBatch = 512;
inline constexpr int kCandidateRoom = kCandidateBatch + 128 + 8;

// A correspondence of a reference entry and a probe pair.
struct PairMatch {
    int16_t reference;   // position in the reference table
    int16_t probe;       // position in the probe table
    int32_t similarity;  // 1..1156
};

// What a comparison found: the matched minutia index pairs (when requested),
// the score and the alignment applied to the probe.
struct MatchResult {
    int32_t pairCount;                         // 0..120
    int16_t referenceIndex[kMaxResultPairs];   // position in the reference list
    int16_t probeIndex[kMaxResultPairs];       // position in the probe list
    int16_t score;                             // before the clamp to 2047
    int16_t dx;                                // translation applied to the probe
    int16_t dy;
    int16_t rotation;                          // rotation applied to the probe, 0..239
};
static_assert(sizeof(MatchResult) == 492, "MatchResult keeps its 492-byte form");

// Working data of the steps; nothing here survives between steps that matters.
struct MatcherScratch {
    // The neighbour matrix: the positions (saturated to 16 bits, padded with
    // far points), the squared distances (0x7FFF where there is no link; the
    // matrix is symmetric, so row k is also column k), the eighth smallest of
    // each row, the mask of each row's links, and for every row the mask of
    // the earlier rows that kept it.
    alignas(16) int16_t x[kRowWidth];
    alignas(16) int16_t y[kRowWidth];
    alignas(16) int16_t distance[kRowWidth][kRowWidth];
    alignas(16) int16_t eighth[kRowWidth];
    uint64_t links[kRowWidth];
    uint64_t keptBy[kMaxMinutiae];
    PairEntry generated[kMaxPairs];  // pairs in generation order, before sorting

    // The correspondence search: what the similarity compares of each probe
    // pair, and the candidates gathered for scoring.
    PairFeatures probeFeatures[kMaxPairs];
    uint32_t candidates[kCandidateRoom];
    alignas(16) int32_t candidateProbeKeys[kCandidateRoom];  // the keys below of each candidate
    alignas(16) int32_t candidateEntryKeys[kCandidateRoom];

    // Reference entries by place of the index (one slot later) and their
    // running sums, while the index is laid out; a multiple of four.
    uint16_t placeSums[kPlaceSums];

    // The best candidate of each probe pair as similarity * 1024 + 1023 -
    // entry and of each reference entry as similarity * 256 + 255 - probe
    // pair (0 for none), so that the larger key is the better candidate and,
    // on equal similarities, the earlier partner (see ProbeBest and the
    // others below).
    int32_t probeKey[kMaxPairs];
    int32_t entryKey[kMaxReferenceEntries];
    int32_t rotationHistogram[240];
    int32_t translationX[512];  // indexed by translation + 256
    int32_t translationY[512];
};

struct MatcherTables {
    MinutiaList reference;
    PairEntry referencePairs[kMaxReferenceEntries];
    int32_t referencePairCount;  // directed entries, twice the neighbour pairs
    int32_t referenceCentreX;
    int32_t referenceCentreY;
    PairBucketIndex bucketIndex;
    PairFeatures referenceFeatures[kMaxReferenceEntries];
    MinutiaList probe;
    PairEntry probePairs[kMaxPairs];
    int32_t probePairCount;
    int32_t probeCentreX;
    int32_t probeCentreY;
    PairMatch matches[kMaxMatches];
    int16_t kept[kMaxMatches];  // positions in matches
    int32_t matchCount;         // entries of matches, then of kept
    MatchResult result;
    // kReferenceReady once the reference tables are complete; a comparison
    // against a reference that is not ready finds no correspondences.
    uint32_t referenceReady;
    MatcherScratch scratch;
};
inline constexpr uint32_t kReferenceReady = 0x52454459;

// The best similarity (0 for none) and partner (-1 for none) of a probe pair
// and of a reference entry after CorrelatePairs.
inline int32_t ProbeBest(const MatcherScratch& s, int i) { return s.probeKey[i] >> 10; }
inline int32_t ProbePartner(const MatcherScratch& s, int i) { return s.probeKey[i] ? 1023 - (s.probeKey[i] & 1023) : -1; }
inline int32_t EntryBest(const MatcherScratch& s, int e) { return s.entryKey[e] >> 8; }
inline int32_t EntryPartner(const MatcherScratch& s, int e) { return s.entryKey[e] ? 255 - (s.entryKey[e] & 255) : -1; }

// The matcher's tables at the start of the area.
inline MatcherTables& MatcherTablesOf(WorkArea& area) { return area.Place<MatcherTables>(); }

// Number of minutiae of a list that the matcher looks at (a list placed by a
// caller may hold any count; the matcher never goes beyond the 60 slots).
inline int32_t ListCount(const MinutiaList& list) {
    return list.count < 0 ? 0 : list.count > kMaxMinutiae ? kMaxMinutiae : list.count;
}

}  // namespace quorvane

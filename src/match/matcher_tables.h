// The matcher's tables and their place in the WorkArea.
//
// While a comparison runs, the WorkArea holds, from its start: the reference
// list, its pair table (both directions, sorted by length), its centre and its
// bucket index; the probe list, its pair table (one direction, generation
// order) and its centre; the correspondences; the MatchResult; then scratch.
// Minutiae are referred to by their position in their list, pair entries by
// their position in their table.
#pragma once

#include <cstdint>

#include "image/work_area.h"
#include "minutiae/record.h"

namespace quorvane {

inline constexpr int kMaxPairs = 200;               // neighbour pairs of one list
inline constexpr int kMaxReferenceEntries = 400;    // both directions of the reference pairs
inline constexpr int kAngleBuckets = 12;            // buckets of 20 steps per angle
inline constexpr int kPairBuckets = kAngleBuckets * kAngleBuckets;
inline constexpr int kBucketReferences = 4 * kMaxReferenceEntries;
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

// Reference entries grouped by the buckets of their two angles, each entry in
// the four buckets that cover its angles +-10; every bucket lists its entries
// in table order, that is by ascending length. Beside each member the index
// keeps a copy of the entry's length and angles, so that a bucket can be
// scanned 16 members at a time (the arrays are padded for that).
inline constexpr int kBucketPadding = 16;
struct PairBucketIndex {
    int16_t entries[kBucketReferences];  // reference entry positions
    int16_t start[kPairBuckets];         // first position of each bucket in entries
    int16_t count[kPairBuckets];         // members of each bucket
    alignas(16) uint8_t length[kBucketReferences + kBucketPadding];
    alignas(16) uint8_t angleFirst[kBucketReferences + kBucketPadding];
    alignas(16) uint8_t angleSecond[kBucketReferences + kBucketPadding];
};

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
    // The neighbour matrix, one row at a time: the positions (saturated to
    // 16 bits, padded with far points), the squared distances of the current
    // row (0x7FFF where there is no link), and for every row the mask of the
    // earlier rows that kept it.
    alignas(16) int16_t x[kRowWidth];
    alignas(16) int16_t y[kRowWidth];
    alignas(16) int16_t row[kRowWidth];
    uint64_t keptBy[kMaxMinutiae];
    PairEntry generated[kMaxPairs];  // pairs in generation order, before sorting
    int32_t entryBuckets[kMaxReferenceEntries][4];  // the four buckets of each reference entry

    int32_t probeBest[kMaxPairs];
    int16_t probePartner[kMaxPairs];
    int16_t entryPartner[kMaxReferenceEntries];
    int32_t entryBest[kMaxReferenceEntries];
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
    uint64_t referenceEnds[kMaxReferenceEntries];  // what the similarity compares of each entry's two minutiae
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

static_assert(sizeof(MatcherTables) <= kWorkAreaSize, "the matcher tables fit the work area");

inline MatcherTables& MatcherTablesOf(WorkArea& area) { return area.As<MatcherTables>(); }

// Number of minutiae of a list that the matcher looks at (a list placed by a
// caller may hold any count; the matcher never goes beyond the 60 slots).
inline int32_t ListCount(const MinutiaList& list) {
    return list.count < 0 ? 0 : list.count > kMaxMinutiae ? kMaxMinutiae : list.count;
}

}  // namespace quorvane

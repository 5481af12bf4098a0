// SPDX-License-Identifier: Apache-2.0
// The probe's side of a one-to-many search: computed once per search, then
// read (by every thread at once) for each reference it is scored against.
//
// It holds the probe's pair table in generation order with what the pair
// similarity compares of each pair, tables of pair sets, and the probe
// positions turned by every rotation. A pair set is a 256-bit mask over the
// probe pairs (bit i of word i / 64 for pair i); nearAngle[a].first is the
// set of pairs whose angle at first lies within 10 steps of a,
// nearAngle[b].second the same for the angle at second (the two sets of one
// angle share a cache line), nearLength[l] the pairs whose length lies within
// 12 pixels of l. The candidates of a reference entry (length l, angles a
// and b) are exactly nearAngle[a].first & nearAngle[b].second &
// nearLength[l]: the probe pairs the reference index would offer it.
#pragma once

#include <cstdint>

#include "core/work_area.h"
#include "match/matcher_tables.h"

namespace quorvane {

inline constexpr int kPairSetWords = 4;       // 256 bits cover the 200 probe pairs
inline constexpr int kRotatedStride = 64;     // positions of one rotation, padded

struct alignas(64) AngleSets {
    uint64_t first[kPairSetWords];
    uint64_t second[kPairSetWords];
};

struct alignas(64) ProbeSide {
    int32_t pairCount;     // P, 0 when the probe scores 0 against every reference
    int32_t minutiaCount;
    int32_t setWords;      // words of a pair set that can hold a bit, (P + 63) / 64
    uint8_t first[kMaxPairs];
    uint8_t second[kMaxPairs];
    uint8_t segment[kMaxPairs];
    PairFeatures features[kMaxPairs];  // what the similarity compares of each pair
    uint8_t direction[kMaxMinutiae];   // as decoded
    AngleSets nearAngle[240];
    // The pairs whose first (second) minutia's orientation spread differs
    // from v by less than 16, and whose ridge-period measure differs from v
    // by less than 32: the others score 0 with a minutia of that value.
    AngleSets nearSpread[64];
    AngleSets nearPeriod[64];
    alignas(32) uint64_t nearLength[121][kPairSetWords];
    // Positions after turning the probe by r steps about its centre, the
    // rounding of the matcher's rotation (r = 0 leaves them as decoded).
    alignas(32) int16_t rotatedX[240][kRotatedStride];
    alignas(32) int16_t rotatedY[240][kRotatedStride];
};

// Decodes probe (370 bytes or more), builds its pair table in area's matcher
// tables and fills side. False when the probe does not decode or has no
// neighbour pair (side.pairCount is then 0: every score is 0).
bool PrepareProbeSide(WorkArea& area, const uint8_t* probe, ProbeSide& side);

}  // namespace quorvane

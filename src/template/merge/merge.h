// SPDX-License-Identifier: Apache-2.0
// The pairwise merge of enrollment consolidation: the target impression takes
// over what a source impression that matches it well confirms or adds, and
// the quality nibbles of its minutiae say how often each was seen.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "core/work_area.h"
#include "match/matcher_tables.h"
#include "template/merge/merge_work.h"

namespace quorvane {

inline constexpr int32_t kMergeScore = 220;      // a merge is made from this score on
inline constexpr uint8_t kAddedQuality = 4;      // quality of a minutia taken over from the source
inline constexpr uint8_t kMaxQuality = 15;

// Merges source into target (both 370-byte records) when the merge scores 220
// or more and PreferMerged takes the result; target is otherwise unchanged.
// The merge is tried on copy. Neither record may lie in matcher, work or
// copy.
void MergeInto(MatcherTables& matcher, MergeWork& work, uint8_t (&copy)[kRecordSize], const uint8_t* source,
              uint8_t* target);

// Matches target (as probe) against source (as reference) and, from a score of
// 220 on, merges the source's minutiae into target and re-encodes it (an
// encoding failure leaves target as it was). Returns the score; 0 when a
// record does not decode or the source has no neighbour pairs.
int32_t MergeRecords(MatcherTables& matcher, MergeWork& work, const uint8_t* source, uint8_t* target);

// True when merged holds more minutiae than old, or the same or fewer with a
// sum of quality nibbles larger by more than 4.
bool PreferMerged(const uint8_t* old, const uint8_t* merged);

// The list-level merge: maps source into the frame of target (the inverse of
// the alignment in match, about the probe centre cx, cy), averages matched
// pairs into target, lowers the quality of unmatched target minutiae inside
// the matched area, drops those below quality 2, and appends source minutiae
// outside the target's area with quality 4. target and targetQuality (60
// bytes) are replaced by the result; source is mapped in place and bit 7 of
// sourceQuality (60 bytes) marks its matched minutiae.
void MergeMinutiae(MergeWork& work, MinutiaList& target, uint8_t* targetQuality, MinutiaList& source,
                   uint8_t* sourceQuality, int32_t cx, int32_t cy, const MatchResult& match);

}  // namespace quorvane

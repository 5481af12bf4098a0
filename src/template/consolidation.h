// Consolidation of the three impressions of an enrollment into one finger
// template. The consensus of all three is tried first (consensus.h); when it
// fails the impressions are compared pairwise, the one that agrees with most
// others becomes the target and the agreeing ones are merged into it. The
// merge gives the quality nibbles their meaning: confirmed minutiae gain
// confidence, unconfirmed ones inside the shared area lose it, minutiae only
// the other impression shows outside the target's area are added.
#pragma once

#include <cstdint>

#include "image/work_area.h"
#include "match/matcher_tables.h"
#include "minutiae/record.h"

namespace quorvane {

inline constexpr int32_t kAgreementScore = 170;  // a pair of impressions agrees from this score on
inline constexpr int32_t kMergeScore = 220;      // a merge is made from this score on
inline constexpr uint8_t kAddedQuality = 4;      // quality of a minutia taken over from the source
inline constexpr uint8_t kMaxQuality = 15;

// Builds the 512-byte template of the three 370-byte records a, b, c (capture
// order) into out. Returns 0; 1 when no consensus forms and no two impressions
// agree; the result of the template assembly when the final record does not
// decode. out is written only on success; a, b and c are never written.
int ConsolidateEnrollment(WorkArea& area, uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c);

// What to do with an agreement pattern: the target impression (-1: none, the
// consolidation fails) and the impressions to merge into it, in order.
struct MergePlan {
    int32_t target;
    int32_t sources[2];
    int32_t sourceCount;
};
MergePlan PlanMerges(bool agreeAB, bool agreeAC, bool agreeBC);

// Merges source into target (both 370-byte records) when the merge scores 220
// or more and PreferMerged takes the result; target is otherwise unchanged.
// Always returns 0. Neither record may lie in the matcher's tables, the
// MergeWork or the merge copy of area.
int MergeInto(WorkArea& area, const uint8_t* source, uint8_t* target);

// Matches target (as probe) against source (as reference) and, from a score of
// 220 on, merges the source's minutiae into target and re-encodes it (an
// encoding failure leaves target as it was). Returns the score; 0 when a
// record does not decode or the source has no neighbour pairs.
int32_t MergeRecords(WorkArea& area, const uint8_t* source, uint8_t* target);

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
void MergeMinutiae(WorkArea& area, MinutiaList& target, uint8_t* targetQuality, MinutiaList& source,
                   uint8_t* sourceQuality, int32_t cx, int32_t cy, const MatchResult& match);

}  // namespace quorvane

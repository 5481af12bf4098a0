// SPDX-License-Identifier: Apache-2.0
// Consensus of the three impressions of an enrollment: every impression is
// matched against every other one, the two directions of each comparison are
// made to agree, the impression that matches both others best becomes the
// pivot, the other two are moved onto it, and one list is built from the
// minutiae seen in three, in two and (outside the covered area) in one
// impression.
//
// All working data lives in a ConsensusWork (consensus_work.h); the
// comparisons use the matcher's tables beside it.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "core/work_area.h"
#include "match/matcher_tables.h"
#include "template/consensus/consensus_work.h"

namespace quorvane {

inline constexpr int32_t kEligibleScore = 200;         // both comparisons of the pivot reach it
inline constexpr int32_t kMinConsensusMinutiae = 10;   // a consensus holds at least this many
inline constexpr int32_t kTopUpTarget = 12;            // a short consensus is topped up to this many

// Rewrites a with the consensus record of the three 370-byte records a, b, c
// (capture order; quality nibbles 8 throughout), comparing them with matcher.
// On any other result than kOk (a record that does not decode, no pivot, too
// few minutiae, a consensus the record cannot hold) a, b and c are unchanged.
// The records must lie outside matcher and work.
FeatureResult BuildConsensusRecord(MatcherTables& matcher, ConsensusWork& work, uint8_t* a, const uint8_t* b, const uint8_t* c);

// The consensus list of the three decoded lists work.lists into work.output
// (the lists of the impressions other than the pivot are moved onto the pivot
// on the way), through the steps below. kNoPivot when no impression matches
// both others well enough, kTooFewMinutiae for fewer than 10.
FeatureResult ConsensusMinutiae(MatcherTables& matcher, ConsensusWork& work);

// Every impression as reference against each other one as probe, into the
// slots with their pair lists.
void CompareAllImpressions(MatcherTables& matcher, const ImpressionLists& lists, MatchSlots& slots);

// Makes the two comparisons of impressions j < k agree: x has k as reference
// and j as probe (pairs (k minutia, j minutia)), y the other way round. A pair
// both report survives; a pair one reports survives unless it touches a
// minutia the other pairs differently; a j minutia paired differently by the
// two loses all its pairs. Then y becomes the mirror of x. Scores stay.
// Pairs that would take x beyond its 120 places are left out.
void ReconcilePairings(PairingWork& scratch, MatchResult& x, MatchResult& y);

// Picks the pivot: among the impressions whose two comparisons as reference
// both score 200 or more, the one with the largest sum (the lower-numbered on
// a tie). True with the roles set, false when none is eligible.
[[nodiscard]] bool ChoosePivot(const MatchSlot* slots, ConsensusRoles& roles);

// Matches H and then J against the pivot once more and replaces each list by
// the aligned probe list (turned about the probe centre, then shifted). When
// the pivot cannot be prepared both stay as they are.
void MoveIntoPivotFrame(MatcherTables& matcher, ImpressionLists& lists, const ConsensusRoles& roles);

// Builds work.output from the impressions in their roles, the lists of H and
// J already in the pivot's frame and the reconciled pair lists in the slots:
// merged minutiae, single-impression minutiae, top-up. kTooFewMinutiae when
// the output holds fewer than 10.
FeatureResult CombineImpressions(ConsensusWork& work, const ConsensusRoles& roles);

// Appends to output the averages of the minutiae matched in three and in two
// impressions, in the order of the pivot's, then the H-J pair lists.
void MergeMatchedMinutiae(const ImpressionLists& lists, const MatchSlots& slots, const ConsensusRoles& roles,
                          TakenFlags& taken, MinutiaList& output);

// Appends to output the untaken minutiae of the pivot, then of H, then of J,
// that lie outside the hull of the output and not close to an output minutia.
void AddSingleImpressionMinutiae(const ImpressionLists& lists, const ConsensusRoles& roles, TakenFlags& taken,
                                 MinutiaList& output, OutputHull& hull);

// A consensus of fewer than 10 minutiae gets untaken minutiae of the pivot,
// in order, until it holds 12.
void TopUpConsensus(const MinutiaList& pivot, uint8_t (&takenPivot)[kMaxMinutiae], MinutiaList& output);

// A minutia seen in three impressions: the majority type, positions and
// directions averaged (rounded to nearest), attribute measures averaged.
Minutia MergeThreeWay(const Minutia& a, const Minutia& b, const Minutia& c);

// A minutia seen in two impressions: a bifurcation only when both are,
// positions and directions averaged (truncated), attribute measures averaged.
Minutia MergeTwoWay(const Minutia& a, const Minutia& b);

}  // namespace quorvane

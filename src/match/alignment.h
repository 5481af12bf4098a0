// SPDX-License-Identifier: Apache-2.0
// Pair correspondence and alignment: which probe pairs correspond to which
// reference entries, and the rotation and translation that bring the probe
// onto the reference. The steps run in this order inside MatchProbe, on the
// matcher's tables.
#pragma once

#include <cstdint>

#include "match/matcher_tables.h"

namespace quorvane {

// Mutual best correspondences of probe pairs and reference entries, into the
// match list (and its count), and the rotation histogram of their votes.
void CorrelatePairs(MatcherTables& t);

// Smooths the rotation histogram of s in place and returns its first peak, 0..239.
int32_t FindRotation(MatcherScratch& s);

// Turns the probe list about the probe centre by rotation steps and adds the
// rotation to the directions of the probe minutiae and pair segments.
void RotateProbe(MatcherTables& t, int32_t rotation);

// Votes the translation of each correspondence whose two minutiae agree on
// it, into the two translation histograms; keeps the voting ones in the kept
// list. Gives the occupied index range of each histogram (low 511 and high 0
// when nothing voted).
void VoteTranslation(MatcherTables& t, int32_t& xLow, int32_t& xHigh, int32_t& yLow, int32_t& yHigh);

// Translation of one axis: the centre of the heaviest 11-bin window, minus 256.
int32_t FindTranslationPeak(const int32_t* histogram, int32_t low, int32_t high);

}  // namespace quorvane

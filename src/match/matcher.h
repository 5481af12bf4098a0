// SPDX-License-Identifier: Apache-2.0
// The matcher: compares two feature records (or templates) into a score
// 0..2047 by corresponding neighbour pairs, aligning the probe onto the
// reference and counting the correspondences that survive the alignment.
//
// Everything lives in the MatcherTables at the start of the WorkArea passed in
// (see matcher_tables.h); nothing is allocated. A prepared reference stays
// usable for further probes until the area is cleared or used otherwise.
//
// A comparison with its pairs (as enrollment consolidation needs them):
//   MatcherTables& t = MatcherTablesOf(area);
//   const int32_t score = MatchWithPairs(t, a, b);
//   // t.result: pair list, score, dx, dy, rotation; t.probeCentreX/Y: the
//   // centre the probe was rotated about; t.probe: the aligned probe.
// The steps can also be run one by one on lists placed in the tables:
// ClearMatcher, PrepareReference, MatchProbe.
#pragma once

#include <cstdint>

#include "core/feature_record.h"
#include "match/matcher_tables.h"
#include "match/pair_tables.h"

namespace quorvane {

// Clears the matcher's tables, from the reference list through the match
// count, and the MatchResult.
void ClearMatcher(MatcherTables& t);

// The same for everything that reads the tables by their counts (as every
// step does): zeroes the counts, centres and the MatchResult only. The table
// contents beyond the counts are never read before they are written.
void ResetMatcher(MatcherTables& t);

// Scores probe against reference, each at least 370 bytes. With a null
// reference the probe alone is decoded and scored against the reference that
// the previous call (or PrepareReference) prepared in area. Undecodable input
// scores 0. Writes min(score, 2047) to score.
void MatchRecords(WorkArea& area, const uint8_t* reference, const uint8_t* probe, int32_t* score);

// Matches probe against reference (records of 370 bytes or more) with the
// pair list: clears t, decodes both (their quality nibbles into the arrays
// given, room for 60 each), prepares the reference and matches the probe.
// Returns the score (not clamped); 0 when a record does not decode or the
// reference has no neighbour pair. Leaves t.result (pairs, alignment), the
// aligned probe and the prepared reference in t.
int32_t MatchWithPairs(MatcherTables& t, const uint8_t* reference, const uint8_t* probe,
                       uint8_t* referenceQualities = nullptr, uint8_t* probeQualities = nullptr);

// Matches the probe list of t against the prepared reference, leaving the
// probe list aligned onto the reference; fills result (the pair list only with
// withPairs) and returns the score (not clamped).
int32_t MatchProbe(MatcherTables& t, MatchResult& result, bool withPairs);

// MatchProbe after its first steps: with the probe's centre and pair table
// in place (a probe prepared once, see prepared_probe.h), correlates, aligns
// and scores.
int32_t MatchPairTables(MatcherTables& t, MatchResult& result, bool withPairs);

// Last step of MatchProbe: keeps the correspondences whose minutiae lie close
// after alignment and turns them into the score.
int32_t VerifyAndScore(MatcherTables& t, MatchResult& result, bool withPairs);

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// Neighbour pair tables and the reference index.
#pragma once

#include <cstdint>

#include "match/matcher_tables.h"

namespace quorvane {

// Centre of the bounding box of the list's positions (halves truncate toward
// zero). False for an empty list (then both are 0).
[[nodiscard]] bool BoundingBoxCentre(const MinutiaList& list, int32_t& cx, int32_t& cy);

// Links minutiae 20..120 pixels apart, keeps at most 8 neighbours a minutia
// and writes the pairs into entries (room for 200, or 400 with
// bothDirections). One direction: one entry per pair in generation order.
// Both directions: the pairs sorted by length (equal lengths in the reverse
// of their generation order), each pair as two consecutive entries, seen from
// either end. Returns the number of entries, 0 for fewer than 3 minutiae or
// no pair. The neighbour rows are kept in s.
int32_t BuildPairTable(MatcherScratch& s, const MinutiaList& list, PairEntry* entries, bool bothDirections);

// Fills the index of the reference table (PairBucketIndex: the entries laid
// out by first angle, with their second angles and lengths beside them) and
// what the similarity compares of each entry, and marks the reference ready.
void IndexReferencePairs(MatcherTables& t);

// Centre, pair table and index of the reference list of t. False when the
// list is empty or has no neighbour pair: the reference is then not ready
// and every probe scores 0 against it.
[[nodiscard]] bool PrepareReference(MatcherTables& t);

}  // namespace quorvane

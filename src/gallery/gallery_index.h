// SPDX-License-Identifier: Apache-2.0
// The in-memory search structure of a gallery: every entry's reference side
// packed once (PackReference) into large blocks, and one-to-many searches
// over them on all cores. Scores are those of MatchRecords(entry, probe).
//
// Entries are kept in an order the owner chooses (the gallery keeps them in
// the order of their ids); equal scores rank by that order. Not for changes
// from two threads at once; searches may run side by side with each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/simd_dispatch.h"

namespace quorvane {

struct ProbeSide;

struct SearchHit {
    uint32_t position;  // of the entry
    int32_t score;      // 0..2047
};

struct SearchSettings {
    unsigned threads = 0;                      // 0: every core
    SimdPath path = SimdPath::kAvx2;           // the widest that runs at or below this
};

// A probe prepared for searches: its side, computed once.
class PreparedProbe {
public:
    PreparedProbe();
    ~PreparedProbe();
    PreparedProbe(const PreparedProbe&) = delete;
    PreparedProbe& operator=(const PreparedProbe&) = delete;

    // Prepares probe (370 bytes or more: a record or a template). False when
    // it does not decode or has no neighbour pair: every score is then 0.
    bool Prepare(const uint8_t* probe);
    const ProbeSide& Side() const { return *side_; }

private:
    std::unique_ptr<ProbeSide> side_;
};

class GalleryIndex {
public:
    GalleryIndex();
    ~GalleryIndex();
    GalleryIndex(const GalleryIndex&) = delete;
    GalleryIndex& operator=(const GalleryIndex&) = delete;

    size_t Size() const { return entries_.size(); }

    // Packs record (370 bytes or more) and puts it at position (0..Size()).
    void Insert(size_t position, const uint8_t* record);

    // Packs count records laid out stride bytes apart (stride >= 370) on up
    // to threads threads (0: every core) and appends them in their order.
    void Append(const uint8_t* records, size_t count, size_t stride, unsigned threads = 0);

    // Removes the entry at position (the later ones move up by one).
    void Erase(size_t position);

    // Puts the entries in a new order: position q gets the entry that was
    // at order[q] (order is a permutation of 0..Size()-1).
    void Reorder(const std::vector<uint32_t>& order);

    void Clear();

    // Bytes the packed entries and their table take (the blocks as allocated).
    size_t Bytes() const;
    // Bytes of the packed form of the entry at position.
    size_t EntryBytes(size_t position) const;

    // The score of every entry against probe, scores[position].
    void ScoreAll(const PreparedProbe& probe, int32_t* scores, const SearchSettings& settings = {}) const;

    // The k best entries whose score is at least minScore, best first, equal
    // scores by position; returns how many were written to hits (room for k).
    size_t Best(const PreparedProbe& probe, size_t k, int32_t minScore, SearchHit* hits,
                const SearchSettings& settings = {}) const;

private:
    // Room for bytes in the current block (a new one when it is full).
    uint8_t* Room(size_t bytes);
    // Copies the entries into new blocks, leaving out what erased ones held.
    void Compact();

    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint8_t* current_ = nullptr;  // the block Insert fills
    size_t currentUsed_ = 0;
    size_t allocated_ = 0;
    size_t released_ = 0;  // bytes of erased entries still in the blocks
    std::vector<const uint8_t*> entries_;
};

// Threads a search or a preparation uses for count entries.
unsigned SearchThreads(unsigned wanted, size_t count);

}  // namespace quorvane

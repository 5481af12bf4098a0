// SPDX-License-Identifier: Apache-2.0
#include "gallery/gallery_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/work_area.h"
#include "match/packed_reference.h"
#include "match/probe_side.h"
#include "match/score_packed.h"

namespace quorvane {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;   // packed entries are allocated 1 MB at a time
constexpr size_t kChunk = 1024;                  // entries a thread takes at a time
constexpr size_t kEntriesPerThread = 2048;       // fewer entries a thread are not worth starting it

// Runs work(thread) on threads threads, the caller's thread among them; a
// thread that cannot be started leaves its share to the others (the work
// takes chunks from a shared counter).
template <class Work>
void RunOnThreads(unsigned threads, const Work& work) {
    std::vector<std::thread> started;
    // The test keeps threads = 0 from wrapping round to a huge reservation.
    started.reserve(threads > 0 ? threads - 1 : 0);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            started.emplace_back(work, t);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The caller works as thread 0, so everything gets done even when no other thread could be
    // started. This relies on work drawing from a shared counter until it runs out, not on a fixed
    // share for each t.
    work(0u);
    for (std::thread& t : started) t.join();
}

}  // namespace

unsigned SearchThreads(unsigned wanted, size_t count) {
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) cores = 1;
    unsigned threads = wanted == 0 ? cores : wanted;
    // Rounded up: 5000 entries give (5000 + 2047) / 2048 = 3 threads at most, however many were
    // wanted. No entries still give 1.
    const size_t useful = (count + kEntriesPerThread - 1) / kEntriesPerThread;
    if (useful < threads) threads = static_cast<unsigned>(useful > 0 ? useful : 1);
    return threads;
}

PreparedProbe::PreparedProbe() : side_(std::make_unique<ProbeSide>()) {}
PreparedProbe::~PreparedProbe() = default;

bool PreparedProbe::Prepare(const uint8_t* probe) {
    // An area of its own, so that probes can be prepared side by side without touching
    // SharedWorkArea; on the heap because it takes 204800 bytes.
    const auto area = std::make_unique<WorkArea>();
    return PrepareProbeSide(*area, probe, *side_);
}

GalleryIndex::GalleryIndex() = default;
GalleryIndex::~GalleryIndex() = default;

// Hands out the next bytes of the current block, or starts a new block when they do not fit and
// leaves the old tail unused. A request must not exceed kBlockSize. Blocks do not move when
// blocks_ grows, so pointers given out earlier stay valid.
uint8_t* GalleryIndex::Room(size_t bytes) {
    if (!current_ || currentUsed_ + bytes > kBlockSize) {
        blocks_.push_back(std::make_unique<uint8_t[]>(kBlockSize));
        allocated_ += kBlockSize;
        current_ = blocks_.back().get();
        currentUsed_ = 0;
    }
    uint8_t* const at = current_ + currentUsed_;
    currentUsed_ += bytes;
    return at;
}

void GalleryIndex::Insert(size_t position, const uint8_t* record) {
    const auto area = std::make_unique<WorkArea>();
    // Packed aside first, since the size to ask Room for is known only afterwards.
    alignas(16) uint8_t packed[kMaxPackedSize];
    const size_t size = PackReference(*area, record, packed);
    uint8_t* const at = Room(size);
    std::memcpy(at, packed, size);
    // A position past the end appends. Only pointers shift; the packed bytes of other entries stay
    // in place.
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(position, entries_.size())), at);
}

void GalleryIndex::Append(const uint8_t* records, size_t count, size_t stride, unsigned threads) {
    // The stride may be larger than a record, as when records are the front parts of 512-byte
    // templates; a smaller one would make records overlap.
    if (count == 0 || stride < kRecordSize) return;
    // Each thread packs chunks of records into blocks of its own; the
    // entries are then put in the order of the records.
    const unsigned n = SearchThreads(threads, count);
    struct Run {
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        // Starts as full, so the first record allocates a block before blocks.back() is used.
        size_t used = kBlockSize;
    };
    std::vector<Run> runs(n);
    const size_t first = entries_.size();
    // Sized before the threads start: each then writes slots of its own in a vector that no longer
    // moves, which needs no lock.
    entries_.resize(first + count);
    std::atomic<size_t> next{0};
    RunOnThreads(n, [&](unsigned t) {
        const auto area = std::make_unique<WorkArea>();
        Run& run = runs[t];
        alignas(16) uint8_t packed[kMaxPackedSize];
        for (;;) {
            // Claims a chunk no other thread gets. With 2500 records the chunks begin at 0, 1024
            // and 2048, the last ending at 2500; a thread that draws 3072 stops.
            const size_t begin = next.fetch_add(kChunk);
            if (begin >= count) break;
            const size_t end = std::min(count, begin + kChunk);
            for (size_t i = begin; i < end; ++i) {
                const size_t size = PackReference(*area, records + i * stride, packed);
                if (run.used + size > kBlockSize) {
                    run.blocks.push_back(std::make_unique<uint8_t[]>(kBlockSize));
                    run.used = 0;
                }
                uint8_t* const at = run.blocks.back().get() + run.used;
                std::memcpy(at, packed, size);
                run.used += size;
                // The slot follows the record's index, so the order does not depend on which
                // thread packed it.
                entries_[first + i] = at;
            }
        }
    });
    for (Run& run : runs) {
        allocated_ += run.blocks.size() * kBlockSize;
        // Moving the owners leaves the bytes where they are, so the pointers just stored stay
        // valid. current_ is not changed, and later inserts go on filling its block.
        for (auto& b : run.blocks) blocks_.push_back(std::move(b));
    }
}

void GalleryIndex::Erase(size_t position) {
    if (position >= entries_.size()) return;
    // The size is read from the packed entry, so this must come before its pointer is dropped. The
    // bytes themselves stay in their block until Compact.
    released_ += PackedSizeOf(entries_[position]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // Compacting copies every live entry, so it waits for both conditions: with 10 MB allocated it
    // needs more than 5 MB released, with 6 MB allocated it needs 4 MB.
    if (released_ > allocated_ / 2 && released_ >= 4 * kBlockSize) Compact();
}

void GalleryIndex::Reorder(const std::vector<uint32_t>& order) {
    std::vector<const uint8_t*> reordered(order.size());
    // The entry at q comes from old position order[q]; each value must be below the current entry
    // count, which is not checked here.
    for (size_t q = 0; q < order.size(); ++q) reordered[q] = entries_[order[q]];
    entries_.swap(reordered);
}

void GalleryIndex::Compact() {
    std::vector<std::unique_ptr<uint8_t[]>> old;
    // The old blocks must outlive the loop, which copies from them; they are freed when old goes
    // out of scope.
    old.swap(blocks_);
    // A null current_ makes Room begin a fresh block and count allocated_ anew from 0.
    current_ = nullptr;
    allocated_ = released_ = 0;
    for (const uint8_t*& e : entries_) {
        const size_t size = PackedSizeOf(e);
        uint8_t* const at = Room(size);
        std::memcpy(at, e, size);
        e = at;
    }
}

void GalleryIndex::Clear() {
    // The vector keeps its capacity, which Bytes still counts.
    entries_.clear();
    blocks_.clear();
    current_ = nullptr;
    currentUsed_ = allocated_ = released_ = 0;
}

size_t GalleryIndex::Bytes() const { return allocated_ + entries_.capacity() * sizeof(const uint8_t*); }

size_t GalleryIndex::EntryBytes(size_t position) const {
    return position < entries_.size() ? PackedSizeOf(entries_[position]) : 0;
}

void GalleryIndex::ScoreAll(const PreparedProbe& probe, int32_t* scores, const SearchSettings& settings) const {
    const size_t count = entries_.size();
    const unsigned n = SearchThreads(settings.threads, count);
    std::atomic<size_t> next{0};
    RunOnThreads(n, [&](unsigned) {
        const auto scratch = std::make_unique<PackedScratch>();
        for (;;) {
            const size_t begin = next.fetch_add(kChunk);
            if (begin >= count) break;
            const size_t end = std::min(count, begin + kChunk);
            // scores must have room for every entry. Threads write different elements, so only the
            // scratch has to be separate for each.
            for (size_t i = begin; i < end; ++i) scores[i] = ScorePacked(probe.Side(), entries_[i], *scratch, settings.path);
        }
    });
}

namespace {

// The better of two hits: the higher score, then the earlier position.
bool Better(const SearchHit& a, const SearchHit& b) {
    // Positions differ, so no two hits tie, and the ranking is the same for any number of threads.
    return a.score != b.score ? a.score > b.score : a.position < b.position;
}

// The k best hits seen, as a heap whose top is the worst of them.
class TopHits {
public:
    explicit TopHits(size_t k) : k_(k) { heap_.reserve(k); }
    // The score a hit needs to be considered (equal scores may still enter).
    int32_t Floor(int32_t minScore) const {
        // Once k hits are held, the worst of them sets the bar: with k = 3 and 200, 180, 150 held
        // the floor is 150, and after a 170 replaces the 150 it is 170.
        return heap_.size() < k_ ? minScore : std::max(minScore, heap_.front().score);
    }
    void Offer(const SearchHit& h) {
        if (heap_.size() < k_) {
            heap_.push_back(h);
            // The standard heap puts the greatest element in front; with Better in the place of
            // less-than, that is the worst hit.
            std::push_heap(heap_.begin(), heap_.end(), Better);
        } else if (Better(h, heap_.front())) {
            // Moves the worst hit to the back, where the new one overwrites it.
            std::pop_heap(heap_.begin(), heap_.end(), Better);
            heap_.back() = h;
            std::push_heap(heap_.begin(), heap_.end(), Better);
        }
    }
    const std::vector<SearchHit>& Hits() const { return heap_; }

private:
    size_t k_;
    std::vector<SearchHit> heap_;
};

}  // namespace

size_t GalleryIndex::Best(const PreparedProbe& probe, size_t k, int32_t minScore, SearchHit* hits,
                          const SearchSettings& settings) const {
    // Also keeps Floor from reading the front of an empty heap.
    if (k == 0) return 0;
    const size_t count = entries_.size();
    const unsigned n = SearchThreads(settings.threads, count);
    // Each thread keeps k hits of its own, since the k best overall may all lie in the chunks of
    // one thread.
    std::vector<TopHits> tops(n, TopHits(k));
    std::atomic<size_t> next{0};
    RunOnThreads(n, [&](unsigned t) {
        const auto scratch = std::make_unique<PackedScratch>();
        TopHits& top = tops[t];
        for (;;) {
            const size_t begin = next.fetch_add(kChunk);
            if (begin >= count) break;
            const size_t end = std::min(count, begin + kChunk);
            for (size_t i = begin; i < end; ++i) {
                // A comparison that cannot reach the floor may stop early.
                const int32_t floor = top.Floor(minScore);
                const int32_t score = ScorePacked(probe.Side(), entries_[i], *scratch, settings.path, floor);
                // A score equal to minScore counts as a hit while there is room; in a full heap
                // Offer settles ties by position.
                if (score >= floor) top.Offer(SearchHit{static_cast<uint32_t>(i), score});
            }
        }
    });
    std::vector<SearchHit> all;
    for (const TopHits& top : tops) all.insert(all.end(), top.Hits().begin(), top.Hits().end());
    std::sort(all.begin(), all.end(), Better);
    // Fewer than k hits may reach minScore; the caller must use only the returned number of
    // elements in hits.
    const size_t found = std::min(k, all.size());
    std::copy(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(found), hits);
    return found;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// quorvane::Gallery: a gallery of enrolled fingers in a file, and
// identification against it ("who is this?").
//
//   GalleryFailure failure;
//   auto gallery = Gallery::Open("staff.db", Gallery::Access::kCreate, failure);
//   gallery->Add("alice", templ, 512, std::string("right index"), false, failure);
//   std::vector<GalleryCandidate> best;
//   gallery->Identify(probe, 512, 5, 3, best, failure);  // the 5 best at level 3 or above
//
// Opening reads every entry and prepares its reference side for matching,
// on all cores; a search scores the probe against every entry on all cores,
// with the scores of Quorvane_MatchTemplate(entry, probe). Changes another
// process commits to the file are picked up by the next call. One Gallery
// object is not for calls from two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery_index.h"
#include "gallery_store/gallery_store.h"

namespace quorvane {

struct GalleryCandidate {
    std::string id;
    std::optional<std::string> finger;
    int32_t score = 0;
};

struct GalleryEntryInfo {
    std::string id;
    std::optional<std::string> finger;
    int32_t quality = 0;
    int64_t added = 0;  // seconds since 1970, UTC
};

struct GalleryNewEntry {
    std::string id;
    std::vector<uint8_t> bytes;  // a 512-byte template or a 370-byte record
    std::optional<std::string> finger;
};

inline constexpr size_t kDefaultCandidates = 5;

class Gallery {
public:
    using Access = GalleryStore::Access;

    // Opens (kCreate: creates when missing) the gallery file at path and
    // prepares its entries. Null on failure, with what and why.
    static std::unique_ptr<Gallery> Open(const std::string& path, Access access, GalleryFailure& failure);
    ~Gallery();

    // Adds one entry. bytes: a 512-byte template or a 370-byte record (made
    // into a template). An id that exists fails (kExists) unless replace.
    bool Add(const std::string& id, const uint8_t* bytes, size_t size, const std::optional<std::string>& finger,
             bool replace, GalleryFailure& failure);

    // Adds entries in one transaction: all of them or, on any failure, none.
    // progress (may be empty) hears the number written so far.
    bool AddAll(const std::vector<GalleryNewEntry>& entries, bool replace, GalleryFailure& failure,
                const std::function<void(size_t)>& progress = {});

    // Removes the entry with that id (kNotFound when there is none).
    bool Remove(const std::string& id, GalleryFailure& failure);

    // Number of entries; every entry in id order.
    bool Count(size_t& count, GalleryFailure& failure);
    bool List(std::vector<GalleryEntryInfo>& entries, GalleryFailure& failure);

    // The entry at position 0..Count-1 in id order, as this object last read
    // the file: no file access, so the positions Count gave hold until the
    // next call that reads it (any other call but Settings and Bytes). False
    // at or past the end.
    bool EntryAt(size_t position, GalleryEntryInfo& entry) const;

    // The entry with that id, other processes' changes read first
    // (kNotFound when there is none).
    bool Lookup(const std::string& id, GalleryEntryInfo& entry, GalleryFailure& failure);

    // The k best entries for probe (a 370-byte record or a 512-byte
    // template), best first, equal scores by id; with level 1..5 only those
    // at or above that level's threshold (0: no threshold).
    bool Identify(const uint8_t* probe, size_t size, size_t k, int32_t level, std::vector<GalleryCandidate>& best,
                  GalleryFailure& failure);

    // The same for a grey image, taken through the image path (a 152 x 200
    // sensor image is resampled first).
    bool IdentifyImage(const uint8_t* pixels, int32_t width, int32_t height, size_t k, int32_t level,
                       std::vector<GalleryCandidate>& best, GalleryFailure& failure);

    // Threads and SIMD path of the searches and preparation.
    SearchSettings& Settings() { return settings_; }

    // RAM the entries take: the prepared index and what is kept of each entry.
    size_t Bytes() const;

    // The threshold of a security level 1..5, 0 for level 0.
    static int32_t LevelThreshold(int32_t level);

private:
    Gallery() = default;
    bool Load(GalleryFailure& failure);
    bool Refresh(GalleryFailure& failure);
    bool IdentifyRecord(const uint8_t* record, size_t k, int32_t level, std::vector<GalleryCandidate>& best,
                        GalleryFailure& failure);
    // Position of id in the id order, and whether it is there.
    size_t Find(const std::string& id, bool& present) const;
    bool Checked(const GalleryNewEntry& in, StoredEntry& out, GalleryFailure& failure);
    void Put(const StoredEntry& e);

    struct Meta {
        std::string id;
        std::optional<std::string> finger;
        int32_t quality = 0;
        int64_t added = 0;
    };
    std::unique_ptr<GalleryStore> store_;
    std::unique_ptr<WorkArea> area_;
    GalleryIndex index_;
    std::vector<Meta> meta_;  // by index position, in id order
    int64_t dataVersion_ = 0;
    bool loaded_ = false;  // index_ and meta_ hold the file as of dataVersion_
    SearchSettings settings_;
};

}  // namespace quorvane

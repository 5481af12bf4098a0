// SPDX-License-Identifier: Apache-2.0
#include "gallery_store/gallery.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "core/template_header.h"
#include "extraction/image_path.h"
#include "core/feature_record.h"

namespace quorvane {

namespace {

// Also the largest AddAll that is put into memory entry by entry; a larger one loads the whole
// file again. At 370 bytes a record, a full batch is 65536 * 370 = 24,248,320 bytes.
constexpr size_t kLoadBatch = 65536;  // entries read before they are prepared on all cores

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The constant false lets a check fill failure and leave its caller in one return statement.
bool Invalid(GalleryFailure& failure, const std::string& message) {
    failure = {GalleryError::kInvalid, message};
    return false;
}

}  // namespace

// A level out of range gives 0, the same as "no threshold", so callers that must refuse such a
// level check it first, as IdentifyRecord does.
int32_t Gallery::LevelThreshold(int32_t level) {
    return level >= kMinLevel && level <= kMaxLevel ? kLevelThreshold[level] : 0;
}

std::unique_ptr<Gallery> Gallery::Open(const std::string& path, Access access, GalleryFailure& failure) {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<Gallery> g(new Gallery());
    g->settings_.path = ActiveSimdPath();
    g->store_ = GalleryStore::Open(path, access, failure);
    if (!g->store_) return nullptr;
    g->area_ = std::make_unique<WorkArea>();
    if (!g->Load(failure)) return nullptr;
    return g;
}

Gallery::~Gallery() = default;

// Rebuilds index_ and meta_ from the file. Position p must mean the same entry in both, so every
// step that appends, sorts or clears one does the same to the other. A failed load leaves both
// empty and loaded_ false.
bool Gallery::Load(GalleryFailure& failure) {
    index_.Clear();
    meta_.clear();
    loaded_ = false;  // until this load succeeds, every call loads again
    // Read before the entries: if another process commits between this line and ReadAll, the kept
    // version is the older one and the next Refresh loads once more. Read afterwards, it could
    // hide a change that the entries lack.
    dataVersion_ = store_->DataVersion();
    // Entries come in rowid order; their record parts are prepared a batch
    // at a time on all cores, then everything is put in id order.
    std::vector<uint8_t> batch;
    batch.reserve(kLoadBatch * kRecordSize);
    const auto flush = [&] {
        index_.Append(batch.data(), batch.size() / kRecordSize, kRecordSize, settings_.threads);
        batch.clear();
    };
    const bool read = store_->ReadAll(
        [&](StoredEntry& e) {
            // The strings are moved out of e, so its id and finger must not be used after this
            // line.
            meta_.push_back(Meta{std::move(e.id), std::move(e.finger), e.quality, e.added});
            // Only the first 370 of the template's 512 bytes are the record, the part the index
            // packs.
            batch.insert(batch.end(), e.templ.begin(), e.templ.begin() + static_cast<std::ptrdiff_t>(kRecordSize));
            if (batch.size() == kLoadBatch * kRecordSize) flush();
            return true;
        },
        failure);
    // Full batches may already be in the index when a later entry fails, so both sides are
    // emptied.
    if (!read) {
        index_.Clear();
        meta_.clear();
        return false;
    }
    // Takes the rest that did not fill a batch: with 70,000 entries, 65,536 went in above and
    // 4,464 go in here.
    flush();
    std::vector<uint32_t> order(meta_.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorts positions, not entries, so that one permutation serves both meta_ and index_. Ids c,
    // a, b in rowid order give order = {1, 2, 0}: position 0 gets the entry that was at 1. The
    // comparison reads meta_, so its strings may be moved only after the sort.
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return meta_[a].id < meta_[b].id; });
    std::vector<Meta> sorted;
    sorted.reserve(meta_.size());
    for (uint32_t q : order) sorted.push_back(std::move(meta_[q]));
    meta_.swap(sorted);
    index_.Reorder(order);
    // Equal ids are neighbours after the sort, so comparing each with the one before finds any
    // duplicate. Find and Put rely on ids being unique.
    for (size_t q = 1; q < meta_.size(); ++q) {
        if (meta_[q].id == meta_[q - 1].id) {
            // The message copies the id, so it is built before meta_ is cleared.
            failure = {GalleryError::kCorrupt, "the gallery file is damaged: the id '" + meta_[q].id + "' is there twice"};
            index_.Clear();
            meta_.clear();
            return false;
        }
    }
    loaded_ = true;
    return true;
}

// Called first by the operations that need the file's current state. Positions found before a call
// may be stale after it, since it can replace index_ and meta_ entirely.
bool Gallery::Refresh(GalleryFailure& failure) {
    const int64_t version = store_->DataVersion();
    if (loaded_ && version == dataVersion_) return true;
    return Load(failure);
}

// Binary search, valid only while meta_ is sorted by id. For an absent id the result is where it
// would be inserted: with a and c stored, b gives 1 and present = false. That may equal
// meta_.size(), so test present before using it as an index.
size_t Gallery::Find(const std::string& id, bool& present) const {
    const auto it = std::lower_bound(meta_.begin(), meta_.end(), id, [](const Meta& m, const std::string& v) { return m.id < v; });
    present = it != meta_.end() && it->id == id;
    return static_cast<size_t>(it - meta_.begin());
}

// Turns a caller's entry into the form that is stored, without touching the file or the index. The
// quality is computed from the finished template, so a record and a template go the same way.
bool Gallery::Checked(const GalleryNewEntry& in, StoredEntry& out, GalleryFailure& failure) {
    std::string message;
    if (!GalleryIdAccepted(in.id, message)) return Invalid(failure, message);
    if (in.finger && !GalleryLabelAccepted(*in.finger, message)) return Invalid(failure, message);
    if (!GalleryTemplateOf(*area_, in.bytes.data(), in.bytes.size(), out.templ, message))
        return Invalid(failure, "'" + in.id + "': " + message);
    out.id = in.id;
    out.finger = in.finger;
    out.quality = GalleryQualityOf(out.templ);
    out.added = Now();
    return true;
}

// Brings memory in line with an entry the store has already committed.
void Gallery::Put(const StoredEntry& e) {
    bool present = false;
    const size_t at = Find(e.id, present);
    if (present) {
        // After the erase, at is still the right place for the same id, as the later entries have
        // moved up by one.
        index_.Erase(at);
        meta_.erase(meta_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    index_.Insert(at, e.templ.data());
    meta_.insert(meta_.begin() + static_cast<std::ptrdiff_t>(at), Meta{e.id, e.finger, e.quality, e.added});
}

bool Gallery::Add(const std::string& id, const uint8_t* bytes, size_t size, const std::optional<std::string>& finger,
                  bool replace, GalleryFailure& failure) {
    GalleryNewEntry e;
    e.id = id;
    // A null pointer leaves the byte vector empty, whatever size says.
    if (bytes) e.bytes.assign(bytes, bytes + size);
    e.finger = finger;
    return AddAll({e}, replace, failure);
}

bool Gallery::AddAll(const std::vector<GalleryNewEntry>& entries, bool replace, GalleryFailure& failure,
                     const std::function<void(size_t)>& progress) {
    failure = {};
    if (!Refresh(failure)) return false;
    std::vector<StoredEntry> stored(entries.size());
    // Every entry is checked before the store is called, so one bad entry ends the call with the
    // file untouched.
    for (size_t q = 0; q < entries.size(); ++q)
        if (!Checked(entries[q], stored[q], failure)) return false;
    if (!store_->Put(stored, replace, failure, progress)) return false;
    // Our own commits leave the data version as it is; the index follows them here.
    if (stored.size() > kLoadBatch) return Load(failure);
    // Each Put shifts the later entries of the sorted vectors, which is why very large additions
    // take the full load above instead.
    for (const StoredEntry& e : stored) Put(e);
    return true;
}

bool Gallery::Remove(const std::string& id, GalleryFailure& failure) {
    failure = {};
    if (!Refresh(failure)) return false;
    // The file comes first: if the store refuses, memory still matches it.
    if (!store_->Remove(id, failure)) return false;
    bool present = false;
    const size_t at = Find(id, present);
    // Another process may have added the id after Refresh; the store then removes an entry this
    // object never loaded, and there is nothing to drop here.
    if (present) {
        index_.Erase(at);
        meta_.erase(meta_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return true;
}

bool Gallery::Count(size_t& count, GalleryFailure& failure) {
    failure = {};
    if (!Refresh(failure)) return false;
    count = meta_.size();
    return true;
}

bool Gallery::List(std::vector<GalleryEntryInfo>& entries, GalleryFailure& failure) {
    failure = {};
    if (!Refresh(failure)) return false;
    entries.clear();
    entries.reserve(meta_.size());
    for (const Meta& m : meta_) entries.push_back(GalleryEntryInfo{m.id, m.finger, m.quality, m.added});
    return true;
}

bool Gallery::EntryAt(size_t position, GalleryEntryInfo& entry) const {
    if (position >= meta_.size()) return false;
    const Meta& m = meta_[position];
    entry = GalleryEntryInfo{m.id, m.finger, m.quality, m.added};
    return true;
}

bool Gallery::Lookup(const std::string& id, GalleryEntryInfo& entry, GalleryFailure& failure) {
    failure = {};
    if (!Refresh(failure)) return false;
    bool present = false;
    const size_t at = Find(id, present);
    if (!present) {
        failure = {GalleryError::kNotFound, "no entry with the id '" + id + "'"};
        return false;
    }
    // EntryAt does not refresh, so the position from Find still holds.
    return EntryAt(at, entry);
}

bool Gallery::IdentifyRecord(const uint8_t* record, size_t k, int32_t level, std::vector<GalleryCandidate>& best,
                             GalleryFailure& failure) {
    best.clear();
    if (level < 0 || level > kMaxLevel) return Invalid(failure, "the level must be 1..5 (or 0 for none)");
    const std::string problem = RecordProblem(record);
    if (!problem.empty()) return Invalid(failure, "the probe's record part does not decode: " + problem);
    // Comes before the k == 0 return, so a gallery that cannot be read is reported even when no
    // candidates are wanted.
    if (!Refresh(failure)) return false;
    if (k == 0) return true;
    PreparedProbe probe;
    // A false result is not an error here: every score is then 0, which still passes the threshold
    // 0 of level 0.
    probe.Prepare(record);
    // Capped at the gallery's size, so a huge k allocates no more than needed. With k = 5 and 3
    // entries there is room for 3; if only 2 reach the threshold, the resize below cuts hits to 2.
    std::vector<SearchHit> hits(std::min(k, meta_.size()));
    hits.resize(index_.Best(probe, hits.size(), LevelThreshold(level), hits.data(), settings_));
    for (const SearchHit& h : hits) best.push_back(GalleryCandidate{meta_[h.position].id, meta_[h.position].finger, h.score});
    return true;
}

// The size is checked before the header is read. A template begins with its record, so both kinds
// of probe go on as the same pointer.
bool Gallery::Identify(const uint8_t* probe, size_t size, size_t k, int32_t level, std::vector<GalleryCandidate>& best,
                       GalleryFailure& failure) {
    failure = {};
    best.clear();
    if (!probe || (size != kRecordSize && size != kGalleryTemplateSize))
        return Invalid(failure, "the probe is not a template or record (" + std::to_string(probe ? size : 0) +
                                    " bytes; a template has 512, a record 370)");
    if (!HeaderAccepted(probe))
        return Invalid(failure, "the probe is not a template or record (its first bytes are not \"30\" and \"0\" or \"1\")");
    return IdentifyRecord(probe, k, level, best, failure);
}

bool Gallery::IdentifyImage(const uint8_t* pixels, int32_t width, int32_t height, size_t k, int32_t level,
                            std::vector<GalleryCandidate>& best, GalleryFailure& failure) {
    failure = {};
    best.clear();
    if (!pixels || !ImagePathAcceptsSize(width, height))
        return Invalid(failure, "the probe image (" + std::to_string(width) + " x " + std::to_string(height) +
                                    ") has a size feature extraction does not take");
    uint8_t record[kRecordSize];
    // Extraction works in area_, which the object's calls share, one reason they must not overlap.
    if (!Succeeded(PrepareAndExtract(*area_, pixels, width, height, record)))
        return Invalid(failure, "no record could be extracted from the probe image (fewer than 6 minutiae)");
    return IdentifyRecord(record, k, level, best, failure);
}

size_t Gallery::Bytes() const {
    size_t bytes = index_.Bytes() + meta_.capacity() * sizeof(Meta);
    for (const Meta& m : meta_) {
        // Strings of up to 15 characters lie inside the string object in libstdc++ and MSVC, so
        // sizeof(Meta) already counts them. Longer ones have a heap block of capacity plus the
        // final null: capacity 30 adds 31.
        if (m.id.capacity() > 15) bytes += m.id.capacity() + 1;
        if (m.finger && m.finger->capacity() > 15) bytes += m.finger->capacity() + 1;
    }
    return bytes;
}

}  // namespace quorvane

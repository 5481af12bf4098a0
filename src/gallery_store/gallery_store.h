// SPDX-License-Identifier: Apache-2.0
// A gallery file: one SQLite database holding the entries of a gallery.
//
// Schema 1 (PRAGMA user_version 1, PRAGMA application_id kGalleryApplicationId):
//   entries(id TEXT UNIQUE, finger TEXT or NULL, template BLOB of 512 bytes,
//           quality INTEGER, added INTEGER seconds since 1970 UTC,
//           check_value INTEGER, CRC-32 of the row's other values)
// The file is kept in WAL mode with full synchronisation, so several
// processes may read while one writes, and every change is one transaction:
// a crash or a full disk never leaves half an entry and never loses one
// that was committed. Statements take their values as bound parameters only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery_entry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvane {

inline constexpr int32_t kGalleryApplicationId = 0x51564731;  // "QVG1"
inline constexpr int32_t kGallerySchemaVersion = 1;

// What went wrong with a gallery operation.
enum class GalleryError {
    kNone,
    kInvalid,       // an argument: an id, a label, template bytes, a path
    kNotFound,      // no entry with that id, or no such file
    kExists,        // an entry with that id exists already (or the file, on create)
    kNotGallery,    // the file is not a gallery
    kNewerVersion,  // made by a newer SDK
    kCorrupt,       // the file or an entry is damaged
    kReadOnly,      // opened for reading, or a read-only file or file system
    kFull,          // no room left on the disk
    kBusy,          // another process holds the file too long
    kIo,            // any other failure of the file
};

struct GalleryFailure {
    GalleryError error = GalleryError::kNone;
    std::string message;
};

struct StoredEntry {
    int64_t row = 0;  // SQLite rowid
    std::string id;
    std::optional<std::string> finger;
    GalleryTemplate templ{};
    int32_t quality = 0;
    int64_t added = 0;  // seconds since 1970, UTC
};

class GalleryStore {
public:
    enum class Access {
        kRead,    // read only; another process may write meanwhile
        kWrite,   // read and write an existing gallery
        kCreate,  // kWrite, making an empty gallery when the file is missing or empty
    };

    // Opens the gallery at path. Null on failure, with what and why.
    static std::unique_ptr<GalleryStore> Open(const std::string& path, Access access, GalleryFailure& failure);
    ~GalleryStore();
    GalleryStore(const GalleryStore&) = delete;
    GalleryStore& operator=(const GalleryStore&) = delete;

    bool Writable() const { return writable_; }

    // Calls take(entry) for every entry in rowid order, checking each. Stops
    // with failure (kCorrupt) at the first damaged one, or when take returns
    // false (then true is returned).
    bool ReadAll(const std::function<bool(StoredEntry&)>& take, GalleryFailure& failure);

    // Writes entries in one transaction: all or none. An id that exists
    // fails with kExists unless replace, which replaces that entry. progress
    // (may be empty) is called after each entry with the number written.
    // Their ids, labels and templates must have been checked; added is
    // taken as given, row is set.
    bool Put(std::vector<StoredEntry>& entries, bool replace, GalleryFailure& failure,
             const std::function<void(size_t)>& progress = {});

    // Removes the entry with that id (kNotFound when there is none).
    bool Remove(const std::string& id, GalleryFailure& failure);

    // Number of entries.
    bool Count(int64_t& count, GalleryFailure& failure);

    // A value that changes whenever another connection commits a change.
    int64_t DataVersion();

private:
    GalleryStore() = default;
    bool Prepare(const char* sql, sqlite3_stmt** statement, GalleryFailure& failure);
    bool Fail(int code, const std::string& what, GalleryFailure& failure);
    bool Execute(const char* sql, GalleryFailure& failure);

    sqlite3* db_ = nullptr;
    std::string path_;
    bool writable_ = false;
};

// The check value stored with an entry.
uint32_t GalleryCheckValue(const StoredEntry& e);

}  // namespace quorvane

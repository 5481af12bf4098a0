// SPDX-License-Identifier: Apache-2.0
// The gallery store: its entries' check value, the failures it reports, and
// the statements the others run. Opening a file is in gallery_store_open.cpp,
// reading the entries in gallery_store_read.cpp, adding and removing them in
// gallery_store_write.cpp.
#include "gallery_store/gallery_store.h"

#include <sqlite3.h>

#include <string>

#include "gallery_store/sqlite_statement.h"

namespace quorvane {

namespace {

GalleryError ErrorOf(int code) {
    // Extended SQLite codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xFF = 5, SQLITE_BUSY.
    switch (code & 0xFF) {
        case SQLITE_FULL: return GalleryError::kFull;
        case SQLITE_READONLY: return GalleryError::kReadOnly;
        case SQLITE_PERM: return GalleryError::kReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return GalleryError::kBusy;
        case SQLITE_CORRUPT: return GalleryError::kCorrupt;
        case SQLITE_NOTADB: return GalleryError::kNotGallery;
        case SQLITE_CONSTRAINT: return GalleryError::kExists;
        default: return GalleryError::kIo;
    }
}

// Writes the low byte first whatever the machine's byte order: 300 gives 2C 01 and six zero bytes.
// The unsigned cast makes negative values shift as plain bits.
void AppendLe64(std::string& s, int64_t v) {
    for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>(static_cast<uint64_t>(v) >> (8 * k)));
}

}  // namespace

using store::PragmaInteger;

// The order and widths used here are part of the file format: any change gives other values than
// those already stored. The row number is left out.
uint32_t GalleryCheckValue(const StoredEntry& e) {
    std::string bytes = e.id;
    bytes.push_back('\0');
    // Tells a missing finger from an empty one: after the id's null come 00 00 for none and 01 00
    // for an empty label.
    bytes.push_back(e.finger ? '\1' : '\0');
    if (e.finger) bytes += *e.finger;
    bytes.push_back('\0');
    AppendLe64(bytes, e.quality);
    AppendLe64(bytes, e.added);
    const uint32_t head = GalleryCrc32(bytes.data(), bytes.size());
    // Passes the first result on as the start value, so one CRC covers both parts without copying
    // the template.
    return GalleryCrc32(e.templ.data(), e.templ.size(), head);
}

// Closing a null db_ does nothing. Statements must be finalised before this, or sqlite3_close
// refuses and the connection stays open.
GalleryStore::~GalleryStore() { sqlite3_close(db_); }

// Returns false so callers can return it directly. The detail text is that of the connection's
// latest call, so call this before using db_ again.
bool GalleryStore::Fail(int code, const std::string& what, GalleryFailure& failure) {
    failure.error = ErrorOf(code);
    const char* detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    switch (failure.error) {
        case GalleryError::kFull: failure.message = path_ + ": " + what + ": the disk is full; nothing was changed"; break;
        case GalleryError::kReadOnly:
            failure.message = path_ + ": " + what + ": the gallery is read-only (" + detail + "); nothing was changed";
            break;
        case GalleryError::kBusy:
            failure.message = path_ + ": " + what + ": another process holds the gallery; try again";
            break;
        case GalleryError::kCorrupt: failure.message = path_ + ": the gallery file is damaged (" + std::string(detail) + ")"; break;
        case GalleryError::kNotGallery: failure.message = path_ + ": not a gallery (" + std::string(detail) + ")"; break;
        default: failure.message = path_ + ": " + what + ": " + detail; break;
    }
    return false;
}

// On success the caller owns the statement and must finalise it.
bool GalleryStore::Prepare(const char* sql, sqlite3_stmt** statement, GalleryFailure& failure) {
    const int code = sqlite3_prepare_v2(db_, sql, -1, statement, nullptr);
    return code == SQLITE_OK || Fail(code, "reading the gallery", failure);
}

bool GalleryStore::Execute(const char* sql, GalleryFailure& failure) {
    char* error = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    // The text is dropped because Fail asks the connection for it; freeing null is harmless.
    sqlite3_free(error);
    return code == SQLITE_OK || Fail(code, "writing the gallery", failure);
}

bool GalleryStore::Count(int64_t& count, GalleryFailure& failure) {
    int code = SQLITE_OK;
    if (!PragmaInteger(db_, "SELECT count(*) FROM entries", count, code)) return Fail(code, "reading the gallery", failure);
    return true;
}

// The number means something only next to an earlier one from this same connection, so compare it
// for equality and never store it in a file.
int64_t GalleryStore::DataVersion() {
    int64_t v = -1;
    int code = SQLITE_OK;
    PragmaInteger(db_, "PRAGMA data_version", v, code);
    return v;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// Opening a gallery file: creating it with its schema, or checking that an
// existing one is a gallery of a version this code reads.
#include "gallery_store/gallery_store.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "gallery_store/sqlite_statement.h"

namespace quorvane {

namespace {

constexpr int kBusyMilliseconds = 5000;

}  // namespace

using store::PragmaInteger;
using store::Statement;

// Each early return drops the unfinished store, so the caller gets either a checked one or null
// with the reason in failure. Access::kCreate also accepts an existing gallery and leaves its
// entries alone; only an empty or absent file gets a schema.
std::unique_ptr<GalleryStore> GalleryStore::Open(const std::string& path, Access access, GalleryFailure& failure) {
    failure = {};
    std::unique_ptr<GalleryStore> store(new GalleryStore());
    store->path_ = path;
    // SQLite takes an empty name as a request for a temporary database, and c_str() would cut a
    // name at an embedded NUL and open a different file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        failure = {GalleryError::kInvalid, "no gallery file named"};
        return nullptr;
    }
    std::error_code ec;
    // The error_code form does not throw, and a path that does not exist yet gives false here, so
    // creation can go on.
    if (std::filesystem::is_directory(std::filesystem::path(path), ec)) {
        failure = {GalleryError::kInvalid, path + ": a directory, not a gallery file"};
        return nullptr;
    }
    int flags = access == Access::kRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (access == Access::kCreate) flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX;
    int code = sqlite3_open_v2(path.c_str(), &store->db_, flags, nullptr);
    if (code != SQLITE_OK) {
        if ((code & 0xFF) == SQLITE_CANTOPEN && access != Access::kCreate) {
            failure = {GalleryError::kNotFound, path + ": no such gallery file (or it cannot be opened)"};
            return nullptr;
        }
        store->Fail(code, "opening", failure);
        return nullptr;
    }
    sqlite3_extended_result_codes(store->db_, 1);
    // A file SQLite could open only for reading, or whose companions (the
    // WAL and its index) cannot be made: a read-only file, folder or file system.
    const auto readOnlyPlace = [&] {
        const int e = sqlite3_system_errno(store->db_);
        return sqlite3_db_readonly(store->db_, "main") == 1 || e == EROFS || e == EACCES || e == EPERM;
    };
    sqlite3_busy_timeout(store->db_, kBusyMilliseconds);

    int64_t application = 0, version = 0, pages = 0;
    const auto readHeader = [&](sqlite3* db) {
        return PragmaInteger(db, "PRAGMA application_id", application, code) &&
               PragmaInteger(db, "PRAGMA user_version", version, code) &&
               PragmaInteger(db, "PRAGMA page_count", pages, code);
    };
    bool header = readHeader(store->db_);
    if (!header && (code & 0xFF) == SQLITE_CANTOPEN && access == Access::kRead) {
        // A read-only connection to a WAL file on a read-only file system
        // cannot make the shared-memory file; nobody can write there, so the
        // file is read as immutable.
        sqlite3_close(store->db_);
        store->db_ = nullptr;
        std::string uri = "file:";
        // Inside a URI these three characters would start the query, start the fragment or begin
        // an escape. A path a#1%.db becomes file:a%231%25.db?immutable=1.
        for (const char c : path) {
            if (c == '?' || c == '#' || c == '%') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                uri += hex;
            } else {
                uri += c;
            }
        }
        uri += "?immutable=1";
        code = sqlite3_open_v2(uri.c_str(), &store->db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                               nullptr);
        header = code == SQLITE_OK && readHeader(store->db_);
    }
    if (!header) {
        // The mask keeps the primary code, since extended codes are on: 1544 & 0xFF is 8,
        // SQLITE_READONLY.
        if (access != Access::kRead && ((code & 0xFF) == SQLITE_CANTOPEN || (code & 0xFF) == SQLITE_READONLY) &&
            readOnlyPlace()) {
            failure = {GalleryError::kReadOnly, path + ": the gallery file, its folder or its file system is read-only; "
                                                       "it can be opened for reading only"};
            return nullptr;
        }
        if ((code & 0xFF) == SQLITE_NOTADB) {
            failure = {GalleryError::kNotGallery, path + ": not a gallery (not an SQLite database)"};
            return nullptr;
        }
        store->Fail(code, "opening", failure);
        return nullptr;
    }
    // A file with no pages reads as zero for all three. Another program's database with both
    // numbers unset still has at least one page, so it is not taken for empty and fails the
    // application id check below.
    const bool empty = pages == 0 && application == 0 && version == 0;
    if (empty) {
        if (access != Access::kCreate) {
            failure = {GalleryError::kNotGallery, path + ": not a gallery (an empty file)"};
            return nullptr;
        }
        // A new gallery: WAL first (it stays with the file), then the schema
        // in one transaction.
        if (!store->Execute("PRAGMA journal_mode=WAL", failure) ||
            !store->Execute("BEGIN IMMEDIATE;"
                            "CREATE TABLE entries("
                            " id TEXT NOT NULL UNIQUE CHECK(typeof(id) = 'text' AND length(CAST(id AS BLOB)) BETWEEN 1 AND 255),"
                            " finger TEXT CHECK(finger IS NULL OR (typeof(finger) = 'text' AND length(CAST(finger AS BLOB)) <= 255)),"
                            " template BLOB NOT NULL CHECK(typeof(template) = 'blob' AND length(template) = 512),"
                            " quality INTEGER NOT NULL CHECK(typeof(quality) = 'integer'),"
                            " added INTEGER NOT NULL CHECK(typeof(added) = 'integer'),"
                            " check_value INTEGER NOT NULL CHECK(typeof(check_value) = 'integer'));"
                            "PRAGMA application_id = 1364608817;"
                            "PRAGMA user_version = 1;"
                            "COMMIT;",
                            failure)) {
            // The script stops at its first error and can leave the transaction open. The result
            // of this call is ignored, so failure keeps what Execute put there.
            sqlite3_exec(store->db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return nullptr;
        }
        // The values read earlier are still zero, which the checks below would reject.
        application = kGalleryApplicationId;
        version = kGallerySchemaVersion;
    }
    // Checked before the version, because user_version in another program's database means
    // something else.
    if (application != kGalleryApplicationId) {
        failure = {GalleryError::kNotGallery, path + ": not a gallery (an SQLite database of another kind)"};
        return nullptr;
    }
    if (version > kGallerySchemaVersion) {
        failure = {GalleryError::kNewerVersion, path + ": the gallery was made by a newer version of the SDK (schema " +
                                                    std::to_string(version) + "; this one reads schema " +
                                                    std::to_string(kGallerySchemaVersion) + ")"};
        return nullptr;
    }
    // The id and the version are set in one transaction, so a creation cut short does not leave
    // this state.
    if (version < 1) {
        failure = {GalleryError::kCorrupt, path + ": the gallery file is damaged (no schema version)"};
        return nullptr;
    }
    {
        Statement s;
        // Preparing makes SQLite resolve the table and each named column without reading a row; a
        // missing quality column fails here, not later in ReadAll.
        code = sqlite3_prepare_v2(store->db_, "SELECT id, finger, template, quality, added, check_value FROM entries LIMIT 0",
                                  -1, s.Out(), nullptr);
        if (code != SQLITE_OK) {
            failure = {GalleryError::kCorrupt, path + ": the gallery file is damaged (" +
                                                   std::string(sqlite3_errmsg(store->db_)) + ")"};
            return nullptr;
        }
    }
    // SQLite may grant only reading on a write-protected file although READWRITE was asked for and
    // the open succeeded. The store is then still returned, and Put and Remove refuse to work on
    // it.
    store->writable_ = access != Access::kRead && !sqlite3_db_readonly(store->db_, "main");
    if (store->writable_) {
        // Every commit reaches the disk before it is reported.
        if (!store->Execute("PRAGMA synchronous=FULL", failure)) return nullptr;
        int64_t dummy = 0;
        PragmaInteger(store->db_, "PRAGMA journal_mode", dummy, code);
    }
    return store;
}

}  // namespace quorvane

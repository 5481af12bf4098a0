#include "gallery_store/gallery_store.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quorvane {

namespace {

constexpr int kBusyMilliseconds = 5000;

// A prepared statement, finalised on every way out.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt** Out() { return &s_; }
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

GalleryError ErrorOf(int code) {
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

// Reads a single integer from a pragma; false on failure.
bool PragmaInteger(sqlite3* db, const char* sql, int64_t& value, int& code) {
    Statement s;
    code = sqlite3_prepare_v2(db, sql, -1, s.Out(), nullptr);
    if (code != SQLITE_OK) return false;
    code = sqlite3_step(s.get());
    if (code != SQLITE_ROW) return false;
    value = sqlite3_column_int64(s.get(), 0);
    code = SQLITE_OK;
    return true;
}

void AppendLe64(std::string& s, int64_t v) {
    for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>(static_cast<uint64_t>(v) >> (8 * k)));
}

}  // namespace

uint32_t GalleryCheckValue(const StoredEntry& e) {
    std::string bytes = e.id;
    bytes.push_back('\0');
    bytes.push_back(e.finger ? '\1' : '\0');
    if (e.finger) bytes += *e.finger;
    bytes.push_back('\0');
    AppendLe64(bytes, e.quality);
    AppendLe64(bytes, e.added);
    const uint32_t head = GalleryCrc32(bytes.data(), bytes.size());
    return GalleryCrc32(e.templ.data(), e.templ.size(), head);
}

GalleryStore::~GalleryStore() { sqlite3_close(db_); }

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

bool GalleryStore::Prepare(const char* sql, sqlite3_stmt** statement, GalleryFailure& failure) {
    const int code = sqlite3_prepare_v2(db_, sql, -1, statement, nullptr);
    return code == SQLITE_OK || Fail(code, "reading the gallery", failure);
}

bool GalleryStore::Execute(const char* sql, GalleryFailure& failure) {
    char* error = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    return code == SQLITE_OK || Fail(code, "writing the gallery", failure);
}

std::unique_ptr<GalleryStore> GalleryStore::Open(const std::string& path, Access access, GalleryFailure& failure) {
    failure = {};
    std::unique_ptr<GalleryStore> store(new GalleryStore());
    store->path_ = path;
    if (path.empty() || path.find('\0') != std::string::npos) {
        failure = {GalleryError::kInvalid, "no gallery file named"};
        return nullptr;
    }
    std::error_code ec;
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
            sqlite3_exec(store->db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return nullptr;
        }
        application = kGalleryApplicationId;
        version = kGallerySchemaVersion;
    }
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
    if (version < 1) {
        failure = {GalleryError::kCorrupt, path + ": the gallery file is damaged (no schema version)"};
        return nullptr;
    }
    {
        Statement s;
        code = sqlite3_prepare_v2(store->db_, "SELECT id, finger, template, quality, added, check_value FROM entries LIMIT 0",
                                  -1, s.Out(), nullptr);
        if (code != SQLITE_OK) {
            failure = {GalleryError::kCorrupt, path + ": the gallery file is damaged (" +
                                                   std::string(sqlite3_errmsg(store->db_)) + ")"};
            return nullptr;
        }
    }
    store->writable_ = access != Access::kRead && !sqlite3_db_readonly(store->db_, "main");
    if (store->writable_) {
        // Every commit reaches the disk before it is reported.
        if (!store->Execute("PRAGMA synchronous=FULL", failure)) return nullptr;
        int64_t dummy = 0;
        PragmaInteger(store->db_, "PRAGMA journal_mode", dummy, code);
    }
    return store;
}

bool GalleryStore::ReadAll(const std::function<bool(StoredEntry&)>& take, GalleryFailure& failure) {
    Statement s;
    if (!Prepare("SELECT rowid, id, finger, template, quality, added, check_value FROM entries", s.Out(), failure))
        return false;
    StoredEntry e;
    for (;;) {
        const int code = sqlite3_step(s.get());
        if (code == SQLITE_DONE) return true;
        if (code != SQLITE_ROW) return Fail(code, "reading the gallery", failure);
        e.row = sqlite3_column_int64(s.get(), 0);
        const auto* id = sqlite3_column_text(s.get(), 1);
        e.id.assign(id ? reinterpret_cast<const char*>(id) : "", static_cast<size_t>(sqlite3_column_bytes(s.get(), 1)));
        if (sqlite3_column_type(s.get(), 2) == SQLITE_NULL) {
            e.finger.reset();
        } else {
            const auto* f = sqlite3_column_text(s.get(), 2);
            e.finger.emplace(f ? reinterpret_cast<const char*>(f) : "", static_cast<size_t>(sqlite3_column_bytes(s.get(), 2)));
        }
        const void* blob = sqlite3_column_blob(s.get(), 3);
        const int size = sqlite3_column_bytes(s.get(), 3);
        e.quality = static_cast<int32_t>(sqlite3_column_int64(s.get(), 4));
        e.added = sqlite3_column_int64(s.get(), 5);
        const int64_t check = sqlite3_column_int64(s.get(), 6);
        std::string problem;
        if (size != static_cast<int>(kGalleryTemplateSize) || !blob) {
            problem = "its template is " + std::to_string(size) + " bytes";
        } else {
            std::memcpy(e.templ.data(), blob, kGalleryTemplateSize);
            if (static_cast<uint32_t>(check) != GalleryCheckValue(e) || check < 0 || check > 0xFFFFFFFFll)
                problem = "its check value does not hold";
            else if (!GalleryIdAccepted(e.id, problem))
                problem = "its id is not valid: " + problem;
        }
        if (!problem.empty()) {
            failure = {GalleryError::kCorrupt, path_ + ": the gallery file is damaged: entry " + std::to_string(e.row) +
                                                   " ('" + e.id.substr(0, 64) + "'): " + problem};
            return false;
        }
        if (!take(e)) return true;
    }
}

bool GalleryStore::Put(std::vector<StoredEntry>& entries, bool replace, GalleryFailure& failure,
                       const std::function<void(size_t)>& progress) {
    if (!writable_) {
        failure = {GalleryError::kReadOnly, path_ + ": the gallery is open for reading only (read-only); nothing was changed"};
        return false;
    }
    Statement insert;
    const char* sql = replace ? "INSERT INTO entries(id, finger, template, quality, added, check_value) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                                "ON CONFLICT(id) DO UPDATE SET finger = excluded.finger, template = excluded.template, "
                                "quality = excluded.quality, added = excluded.added, check_value = excluded.check_value"
                              : "INSERT INTO entries(id, finger, template, quality, added, check_value) VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
    if (!Prepare(sql, insert.Out(), failure)) return false;
    Statement row;
    if (!Prepare("SELECT rowid FROM entries WHERE id = ?1", row.Out(), failure)) return false;
    int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return Fail(code, "writing the gallery", failure);
    size_t written = 0;
    for (StoredEntry& e : entries) {
        sqlite3_stmt* const s = insert.get();
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, e.id.data(), static_cast<int>(e.id.size()), SQLITE_STATIC);
        if (e.finger)
            sqlite3_bind_text(s, 2, e.finger->data(), static_cast<int>(e.finger->size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(s, 2);
        sqlite3_bind_blob(s, 3, e.templ.data(), static_cast<int>(e.templ.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 4, e.quality);
        sqlite3_bind_int64(s, 5, e.added);
        sqlite3_bind_int64(s, 6, GalleryCheckValue(e));
        code = sqlite3_step(s);
        if (code != SQLITE_DONE) {
            const bool exists = (code & 0xFF) == SQLITE_CONSTRAINT;
            std::string message;
            if (exists) message = path_ + ": an entry with the id '" + e.id + "' exists already; nothing was changed";
            else Fail(code, "adding '" + e.id + "'", failure);
            sqlite3_reset(s);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            if (exists) failure = {GalleryError::kExists, message};
            return false;
        }
        sqlite3_reset(row.get());
        sqlite3_bind_text(row.get(), 1, e.id.data(), static_cast<int>(e.id.size()), SQLITE_STATIC);
        if (sqlite3_step(row.get()) == SQLITE_ROW) e.row = sqlite3_column_int64(row.get(), 0);
        sqlite3_reset(row.get());
        ++written;
        if (progress) progress(written);
    }
    code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        Fail(code, "writing the gallery", failure);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

bool GalleryStore::Remove(const std::string& id, GalleryFailure& failure) {
    if (!writable_) {
        failure = {GalleryError::kReadOnly, path_ + ": the gallery is open for reading only (read-only); nothing was changed"};
        return false;
    }
    Statement s;
    if (!Prepare("DELETE FROM entries WHERE id = ?1", s.Out(), failure)) return false;
    sqlite3_bind_text(s.get(), 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    const int code = sqlite3_step(s.get());
    if (code != SQLITE_DONE) return Fail(code, "removing '" + id + "'", failure);
    if (sqlite3_changes(db_) == 0) {
        failure = {GalleryError::kNotFound, path_ + ": no entry with the id '" + id + "'"};
        return false;
    }
    return true;
}

bool GalleryStore::Count(int64_t& count, GalleryFailure& failure) {
    int code = SQLITE_OK;
    if (!PragmaInteger(db_, "SELECT count(*) FROM entries", count, code)) return Fail(code, "reading the gallery", failure);
    return true;
}

int64_t GalleryStore::DataVersion() {
    int64_t v = -1;
    int code = SQLITE_OK;
    PragmaInteger(db_, "PRAGMA data_version", v, code);
    return v;
}

}  // namespace quorvane

// SPDX-License-Identifier: Apache-2.0
// Adding entries (all of them in one transaction, or none) and removing one.
#include "gallery_store/gallery_store.h"

#include <sqlite3.h>

#include <string>

#include "gallery_store/sqlite_statement.h"

namespace quorvane {

using store::Statement;

// Changes the entries table through prepared statements with bound values, and refuses at once
// when writable_ is false. Put runs its whole batch between BEGIN IMMEDIATE and COMMIT and rolls
// back when a step fails, so a bad third entry also undoes the first two. Remove is a single
// DELETE that SQLite commits by itself. An entry's row number is filled in as it is written and
// counts only if Put returns true.
bool GalleryStore::Put(std::vector<StoredEntry>& entries, bool replace, GalleryFailure& failure,
                       const std::function<void(size_t)>& progress) {
    if (!writable_) {
        failure = {GalleryError::kReadOnly, path_ + ": the gallery is open for reading only (read-only); nothing was changed"};
        return false;
    }
    Statement insert;
    // The upsert changes the existing row in place, so a replaced entry keeps its rowid.
    const char* sql = replace ? "INSERT INTO entries(id, finger, template, quality, added, check_value) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                                "ON CONFLICT(id) DO UPDATE SET finger = excluded.finger, template = excluded.template, "
                                "quality = excluded.quality, added = excluded.added, check_value = excluded.check_value"
                              : "INSERT INTO entries(id, finger, template, quality, added, check_value) VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
    if (!Prepare(sql, insert.Out(), failure)) return false;
    // An upsert that updates does not set SQLite's last insert rowid, so the row number is looked
    // up by id.
    Statement row;
    if (!Prepare("SELECT rowid FROM entries WHERE id = ?1", row.Out(), failure)) return false;
    // Taking the write lock now makes a busy database fail here, before any entry is written.
    int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return Fail(code, "writing the gallery", failure);
    size_t written = 0;
    for (StoredEntry& e : entries) {
        sqlite3_stmt* const s = insert.get();
        sqlite3_reset(s);
        // SQLITE_STATIC means SQLite keeps the pointer without copying, so the entry must stay
        // unchanged until the step is done.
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
        // The count runs ahead of the commit: entries reported here can still be rolled back.
        if (progress) progress(written);
    }
    code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN on this
    // connection would then fail.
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
    // A DELETE that matches nothing still ends with SQLITE_DONE; the change count tells the
    // difference, and is at most 1 because id is UNIQUE.
    if (sqlite3_changes(db_) == 0) {
        failure = {GalleryError::kNotFound, path_ + ": no entry with the id '" + id + "'"};
        return false;
    }
    return true;
}

}  // namespace quorvane

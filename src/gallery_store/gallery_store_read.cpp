// SPDX-License-Identifier: Apache-2.0
// Reading every entry of a gallery file, each checked against its check value
// and its id's rules.
#include "gallery_store/gallery_store.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "gallery_store/sqlite_statement.h"

namespace quorvane {

using store::Statement;

// Reads the entries one row at a time and hands each to take after its template size, check value
// and id have passed. The first damaged row ends the read with false, but the entries before it
// have already been handed over. The rows come in no promised order, and the same StoredEntry is
// refilled for each, so take must copy or move out what it wants to keep.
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
        // The length comes from SQLite rather than from a terminator, so an id with an embedded
        // NUL arrives whole and can be judged.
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
            // The range test matters because the cast drops the high bits: 4294967301 would become
            // 5 and could match.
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
        // Stopping early at the caller's wish is a success, not a failure.
        if (!take(e)) return true;
    }
}

}  // namespace quorvane

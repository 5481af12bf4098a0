// SPDX-License-Identifier: Apache-2.0
// What the gallery store's files share about SQLite: a statement that is
// always finalised, and one integer read by a query.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace quorvane::store {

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

// Reads a single integer from a pragma; false on failure.
inline bool PragmaInteger(sqlite3* db, const char* sql, int64_t& value, int& code) {
    Statement s;
    code = sqlite3_prepare_v2(db, sql, -1, s.Out(), nullptr);
    if (code != SQLITE_OK) return false;
    code = sqlite3_step(s.get());
    if (code != SQLITE_ROW) return false;
    value = sqlite3_column_int64(s.get(), 0);
    code = SQLITE_OK;
    return true;
}

}  // namespace quorvane::store

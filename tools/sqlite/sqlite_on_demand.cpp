// SPDX-License-Identifier: Apache-2.0
// The SQLite functions the gallery store calls, for the quorvane tool: each
// forwards to libsqlite3, opened with dlopen when the first one is called.
//
// libsqlite3 is loaded and relocated at every start of a program that links
// it (about 0.2 ms here), and only the gallery commands use it. The tool is
// linked with these definitions ahead of the library and with --as-needed,
// so the linker finds every symbol here and leaves libsqlite3 out of the
// tool's needed libraries. A function the store starts to call that is not
// defined here brings libsqlite3 back; the start-up test notices.
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "on_demand_library.h"

namespace {

struct Functions {
    decltype(&::sqlite3_bind_blob) bind_blob;
    decltype(&::sqlite3_bind_int64) bind_int64;
    decltype(&::sqlite3_bind_null) bind_null;
    decltype(&::sqlite3_bind_text) bind_text;
    decltype(&::sqlite3_busy_timeout) busy_timeout;
    decltype(&::sqlite3_changes) changes;
    decltype(&::sqlite3_close) close;
    decltype(&::sqlite3_column_blob) column_blob;
    decltype(&::sqlite3_column_bytes) column_bytes;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_type) column_type;
    decltype(&::sqlite3_db_readonly) db_readonly;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_errstr) errstr;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_extended_result_codes) extended_result_codes;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_free) free;
    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_prepare_v2) prepare_v2;
    decltype(&::sqlite3_reset) reset;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_system_errno) system_errno;
};

struct Loaded {
    Functions functions{};
    bool ok = false;
    std::string error;
};

Loaded Load() {
    Loaded l;
    ondemand::OnDemandLibrary library(QUORVANE_SQLITE_SONAME, "galleries", "libsqlite3-0");
    Functions& f = l.functions;
#define QUORVANE_SQLITE_FIND(name) library.Find("sqlite3_" #name, f.name)
    l.ok = QUORVANE_SQLITE_FIND(bind_blob) && QUORVANE_SQLITE_FIND(bind_int64) && QUORVANE_SQLITE_FIND(bind_null) &&
           QUORVANE_SQLITE_FIND(bind_text) && QUORVANE_SQLITE_FIND(busy_timeout) && QUORVANE_SQLITE_FIND(changes) &&
           QUORVANE_SQLITE_FIND(close) && QUORVANE_SQLITE_FIND(column_blob) && QUORVANE_SQLITE_FIND(column_bytes) &&
           QUORVANE_SQLITE_FIND(column_int64) && QUORVANE_SQLITE_FIND(column_text) &&
           QUORVANE_SQLITE_FIND(column_type) && QUORVANE_SQLITE_FIND(db_readonly) && QUORVANE_SQLITE_FIND(errmsg) &&
           QUORVANE_SQLITE_FIND(errstr) && QUORVANE_SQLITE_FIND(exec) &&
           QUORVANE_SQLITE_FIND(extended_result_codes) && QUORVANE_SQLITE_FIND(finalize) &&
           QUORVANE_SQLITE_FIND(free) && QUORVANE_SQLITE_FIND(open_v2) && QUORVANE_SQLITE_FIND(prepare_v2) &&
           QUORVANE_SQLITE_FIND(reset) && QUORVANE_SQLITE_FIND(step) && QUORVANE_SQLITE_FIND(system_errno);
#undef QUORVANE_SQLITE_FIND
    if (!l.ok) l.error = library.Error();
    return l;
}

const Loaded& Library() {
    static const Loaded loaded = Load();
    return loaded;
}

// The functions; only reached through a database handle, which only a
// successful open (after a successful load) gives.
const Functions& F() { return Library().functions; }

}  // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    if (!Library().ok) {
        if (db) *db = nullptr;
        return SQLITE_CANTOPEN;
    }
    return F().open_v2(filename, db, flags, vfs);
}

const char* sqlite3_errmsg(sqlite3* db) { return Library().ok ? F().errmsg(db) : Library().error.c_str(); }
const char* sqlite3_errstr(int code) { return Library().ok ? F().errstr(code) : Library().error.c_str(); }
void sqlite3_free(void* p) {
    if (p) F().free(p);
}
int sqlite3_close(sqlite3* db) { return db ? F().close(db) : SQLITE_OK; }
int sqlite3_system_errno(sqlite3* db) { return Library().ok ? F().system_errno(db) : 0; }

int sqlite3_bind_blob(sqlite3_stmt* s, int i, const void* v, int n, void (*d)(void*)) { return F().bind_blob(s, i, v, n, d); }
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) { return F().bind_int64(s, i, v); }
int sqlite3_bind_null(sqlite3_stmt* s, int i) { return F().bind_null(s, i); }
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* v, int n, void (*d)(void*)) { return F().bind_text(s, i, v, n, d); }
int sqlite3_busy_timeout(sqlite3* db, int ms) { return F().busy_timeout(db, ms); }
int sqlite3_changes(sqlite3* db) { return F().changes(db); }
const void* sqlite3_column_blob(sqlite3_stmt* s, int c) { return F().column_blob(s, c); }
int sqlite3_column_bytes(sqlite3_stmt* s, int c) { return F().column_bytes(s, c); }
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int c) { return F().column_int64(s, c); }
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int c) { return F().column_text(s, c); }
int sqlite3_column_type(sqlite3_stmt* s, int c) { return F().column_type(s, c); }
int sqlite3_db_readonly(sqlite3* db, const char* name) { return F().db_readonly(db, name); }
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                 char** error) {
    return F().exec(db, sql, callback, context, error);
}
int sqlite3_extended_result_codes(sqlite3* db, int on) { return F().extended_result_codes(db, on); }
int sqlite3_finalize(sqlite3_stmt* s) { return s ? F().finalize(s) : SQLITE_OK; }
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** s, const char** tail) {
    return F().prepare_v2(db, sql, n, s, tail);
}
int sqlite3_reset(sqlite3_stmt* s) { return s ? F().reset(s) : SQLITE_OK; }
int sqlite3_step(sqlite3_stmt* s) { return F().step(s); }

}  // extern "C"

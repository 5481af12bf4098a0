# SPDX-License-Identifier: Apache-2.0
"""Gallery files below the library: equal id ranges and copies of them.

A gallery file is an SQLite database (docs/gallery.md): the table
``entries``, ``PRAGMA application_id`` 0x51564731 and the schema version in
``PRAGMA user_version``. Splitting one into shards copies the rows of an id
range as they are, with every value and its check value, into a new file of
the same schema; the library checks each row again when it opens the copy.
Ids are ordered by their bytes (SQLite's BINARY collation of TEXT), the
order of the library's identification.
"""

from __future__ import annotations

import os
import sqlite3
import urllib.parse
from typing import List, Optional, Tuple

APPLICATION_ID = 0x51564731
# The newest schema whose rows these copies take over unchanged.
SCHEMA_VERSION = 1


class GalleryFileError(Exception):
    """A gallery file that cannot be read or split, with the path and why."""

    def __init__(self, path: str, reason: str) -> None:
        super().__init__(f"{path}: {reason}")
        self.path = path
        self.reason = reason

    def __reduce__(self):  # raised on workers, re-raised on the client
        return (type(self), (self.path, self.reason))


def _uri(path: str, mode: str) -> str:
    return "file:" + urllib.parse.quote(os.path.abspath(path)) + "?" + mode


def open_read(path: str) -> sqlite3.Connection:
    """A read-only connection to a gallery file whose header was checked."""
    path = os.fspath(path)
    if not os.path.exists(path):
        raise GalleryFileError(path, "no such gallery file")
    if os.path.isdir(path):
        raise GalleryFileError(path, "a directory, not a gallery file")
    try:
        con = sqlite3.connect(_uri(path, "mode=ro"), uri=True, timeout=30)
        try:
            header = _header(con)
        except sqlite3.OperationalError:
            # A file on a read-only file system: its WAL index cannot be made.
            con.close()
            con = sqlite3.connect(_uri(path, "immutable=1"), uri=True, timeout=30)
            header = _header(con)
    except sqlite3.DatabaseError as e:
        raise GalleryFileError(path, f"not a gallery ({e})") from None
    application, version = header
    if application != APPLICATION_ID:
        con.close()
        raise GalleryFileError(path, "not a gallery (an SQLite database of another kind or an empty file)")
    if version > SCHEMA_VERSION:
        con.close()
        raise GalleryFileError(path, f"made by a newer version of the SDK (schema {version}; this one copies {SCHEMA_VERSION})")
    try:
        con.execute("SELECT id, finger, template, quality, added, check_value FROM entries LIMIT 0")
    except sqlite3.DatabaseError as e:
        con.close()
        raise GalleryFileError(path, f"the gallery file is damaged ({e})") from None
    return con


def _header(con: sqlite3.Connection) -> Tuple[int, int]:
    application = con.execute("PRAGMA application_id").fetchone()[0]
    version = con.execute("PRAGMA user_version").fetchone()[0]
    return application, version


def count(path: str, first: Optional[str] = None, end: Optional[str] = None) -> int:
    """Entries of the file with first <= id < end (None: no bound)."""
    con = open_read(path)
    try:
        where, args = _range(first, end)
        return con.execute(f"SELECT count(*) FROM entries{where}", args).fetchone()[0]
    except sqlite3.DatabaseError as e:
        raise GalleryFileError(path, f"the gallery file is damaged ({e})") from None
    finally:
        con.close()


def _range(first: Optional[str], end: Optional[str]) -> Tuple[str, List[str]]:
    terms, args = [], []
    if first is not None:
        terms.append("id >= ?")
        args.append(first)
    if end is not None:
        terms.append("id < ?")
        args.append(end)
    return (" WHERE " + " AND ".join(terms) if terms else ""), args


def equal_ranges(path: str, parts: int) -> List[Tuple[Optional[str], Optional[str]]]:
    """parts id ranges [first, end) of (nearly) equal counts covering every
    entry: the first starts at None (no bound), the last ends at None. With
    fewer entries than parts, some ranges are empty."""
    if parts < 1:
        raise ValueError(f"parts must be at least 1, not {parts}")
    con = open_read(path)
    try:
        total = con.execute("SELECT count(*) FROM entries").fetchone()[0]
        bounds: List[Optional[str]] = [None]
        for k in range(1, parts):
            row = con.execute("SELECT id FROM entries ORDER BY id LIMIT 1 OFFSET ?", (k * total // parts,)).fetchone()
            bounds.append(row[0] if row is not None and total >= parts else None)
    except sqlite3.DatabaseError as e:
        raise GalleryFileError(path, f"the gallery file is damaged ({e})") from None
    finally:
        con.close()
    if total < parts:
        # Too few entries to cut: the first range holds them all.
        return [(None, None)] + [("", "")] * (parts - 1)
    bounds.append(None)
    return [(bounds[k], bounds[k + 1]) for k in range(parts)]


def copy_range(source: str, target: str, first: Optional[str] = None, end: Optional[str] = None) -> int:
    """Writes the entries of source with first <= id < end into the new
    gallery file target (refused when it exists), in one transaction, and
    returns their number. The file appears under its name only when it is
    complete; on failure nothing is left behind."""
    source, target = os.fspath(source), os.fspath(target)
    con = open_read(source)
    try:
        schema = con.execute(
            "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid"
        ).fetchall()
        application, version = _header(con)
        columns = [row[1] for row in con.execute("PRAGMA table_info(entries)")]
    except sqlite3.DatabaseError as e:
        raise GalleryFileError(source, f"the gallery file is damaged ({e})") from None
    finally:
        con.close()
    if os.path.lexists(target):
        raise GalleryFileError(target, "exists already")
    partial = f"{target}.partial-{os.getpid()}"
    names = ", ".join(f'"{c}"' for c in columns)
    where, args = _range(first, end)
    try:
        out = sqlite3.connect(_uri(partial, "mode=rwc"), uri=True, timeout=30, isolation_level=None)
        try:
            out.execute("PRAGMA journal_mode=WAL")
            out.execute("ATTACH DATABASE ? AS source", (_uri(source, "mode=ro"),))
            out.execute("BEGIN IMMEDIATE")
            for (sql,) in schema:
                out.execute(sql)
            out.execute(f"PRAGMA application_id = {int(application)}")
            out.execute(f"PRAGMA user_version = {int(version)}")
            out.execute(f"INSERT INTO main.entries({names}) SELECT {names} FROM source.entries{where} ORDER BY id", args)
            copied = out.execute("SELECT count(*) FROM main.entries").fetchone()[0]
            out.execute("COMMIT")
            out.execute("DETACH DATABASE source")
            out.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        finally:
            out.close()
        fd = os.open(partial, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
        # A link fails when the name was taken meanwhile; nothing is overwritten.
        os.link(partial, target)
    except sqlite3.DatabaseError as e:
        raise GalleryFileError(target, f"cannot be written ({e})") from None
    except OSError as e:
        raise GalleryFileError(target, f"cannot be written ({e.strerror or e})") from None
    finally:
        for suffix in ("", "-wal", "-shm", "-journal"):
            try:
                os.unlink(partial + suffix)
            except FileNotFoundError:
                pass
    return copied


def shard_names(source: str, parts: int, folder: str) -> List[str]:
    """The files split writes: FOLDER/STEM-K-of-N.db, K = 1..N."""
    stem = os.path.splitext(os.path.basename(os.fspath(source)))[0]
    width = len(str(parts))
    return [os.path.join(os.fspath(folder), f"{stem}-{k:0{width}d}-of-{parts}.db") for k in range(1, parts + 1)]


def split(source: str, parts: int, folder: str) -> List[Tuple[str, int]]:
    """Cuts the gallery file source into parts files of (nearly) equal counts
    of consecutive ids in folder; returns (path, entries) of each. Refuses to
    write over existing files; on failure removes what it wrote."""
    names = shard_names(source, parts, folder)
    taken = [n for n in names if os.path.lexists(n)]
    if taken:
        raise GalleryFileError(taken[0], "exists already")
    ranges = equal_ranges(source, parts)
    os.makedirs(os.fspath(folder), exist_ok=True)
    written: List[Tuple[str, int]] = []
    try:
        for name, (first, end) in zip(names, ranges):
            written.append((name, copy_range(source, name, first, end)))
    except BaseException:
        for name, _ in written:
            try:
                os.unlink(name)
            except OSError:
                pass
        raise
    return written


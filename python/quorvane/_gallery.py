# SPDX-License-Identifier: Apache-2.0
"""Galleries: enrolled fingers in a file, and identification against them."""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Iterator, List, NamedTuple, Optional, Tuple, Union

from . import _buffers, _capi, _library
from ._errors import error_for

PathLike = Union[str, bytes, "os.PathLike[str]"]


class Candidate(NamedTuple):
    """One entry found by ``Gallery.identify``: its id, its finger label (None
    when it has none) and its score against the probe."""

    id: str
    finger: Optional[str]
    score: int


def _text(value: Any, name: str, *, allow_none: bool = False) -> Optional[bytes]:
    """An id or a finger label as UTF-8: 1..255 bytes, no control characters."""
    if value is None and allow_none:
        return None
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    encoded = value.encode("utf-8")
    if not 1 <= len(encoded) <= _capi.GALLERY_TEXT_MAX:
        raise ValueError(f"{name} must be 1 to {_capi.GALLERY_TEXT_MAX} bytes of UTF-8, not {len(encoded)}")
    if any(c < 0x20 or c == 0x7F for c in encoded):
        raise ValueError(f"{name} must not hold control characters: {value!r}")
    return encoded


class Gallery:
    """A gallery file of enrolled fingers: ids (1..255 bytes of UTF-8), an
    optional finger label each, and their templates.

    ``Gallery(path, create=True)`` makes the file when it is missing;
    without ``create`` the gallery must exist; ``read_only=True`` opens it
    for reading only (other processes may write meanwhile; their changes are
    seen by the next call). Opening prepares every entry for searching.
    ``close()`` or the end of a ``with`` block closes it. One Gallery may be
    used from several threads: its calls wait for each other. ``threads``
    is the number of threads its searches compute on (0, the default, for
    one per core).

    Not in the Windows DLL (NotImplementedError there).
    """

    def __init__(self, path: PathLike, create: bool = False, *, read_only: bool = False) -> None:
        if create and read_only:
            raise ValueError("a gallery cannot be created read-only")
        raw = os.fsencode(path)
        if not raw or len(raw) > _capi.GALLERY_PATH_MAX or b"\0" in raw:
            raise ValueError(f"path must be 1 to {_capi.GALLERY_PATH_MAX} bytes without a zero byte")
        self.path = os.fsdecode(raw)
        self._api = _library.api()
        self._lock = threading.Lock()
        self._handle: Optional[ctypes.c_void_p] = None
        flags = _capi.GALLERY_CREATE if create else (_capi.GALLERY_READ if read_only else _capi.GALLERY_WRITE)
        handle = ctypes.c_void_p()
        status = self._api.GalleryOpen(raw, flags, ctypes.byref(handle))
        if status:
            raise error_for(status, "Quorvane_GalleryOpen", self._api, self._last_error(None))
        self._handle = handle
        self._threads = 0
        self.read_only = read_only

    # -- life ---------------------------------------------------------------

    def close(self) -> None:
        """Closes the gallery; later calls raise ValueError."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
            if self._handle is not None:
                self._api.GalleryClose(self._handle)
                self._handle = None

    def __enter__(self) -> "Gallery":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return self._handle is None

    @property
    def threads(self) -> int:
        """Threads of each search: 0 for one per core (Quorvane_GallerySetThreads).
        Several galleries on one machine (shards, say) can each take a part
        of its cores; the candidates do not depend on it."""
        return self._threads

    @threads.setter
    def threads(self, value: int) -> None:
        value = _buffers.integer(value, "threads", 0, _buffers.INT32_MAX)
        with self._lock:
            handle = self._open_handle()
            status = self._api.GallerySetThreads(handle, value)
            if status:
                raise self._fail(status, "Quorvane_GallerySetThreads", handle)
            self._threads = value

    def __repr__(self) -> str:
        state = "closed" if self.closed else ("read-only" if self.read_only else "open")
        return f"<quorvane.Gallery {self.path!r} {state}>"

    def _open_handle(self) -> ctypes.c_void_p:
        if self._handle is None:
            raise ValueError("the gallery is closed")
        return self._handle

    def _last_error(self, handle: Optional[ctypes.c_void_p]) -> str:
        message = ctypes.create_string_buffer(1024)
        if self._api.GalleryLastError(handle, message, len(message)):
            return ""
        return message.value.decode("utf-8", "replace")

    def _fail(self, status: int, function: str, handle: ctypes.c_void_p) -> Exception:
        return error_for(status, function, self._api, self._last_error(handle))

    # -- entries ------------------------------------------------------------

    def add(self, id: str, template: Any, finger: Optional[str] = None, replace: bool = False) -> None:
        """Adds an entry: ``template`` a 512-byte template or a 370-byte
        record (completed into a template), ``finger`` an optional label
        (e.g. "right index"). An id that exists raises AlreadyExists unless
        ``replace``, which replaces that entry. One transaction: on failure
        nothing is changed."""
        key = _text(id, "id")
        label = _text(finger, "finger", allow_none=True)
        data, size = _buffers.feature(template, "template")
        if not isinstance(replace, bool):
            raise TypeError(f"replace must be a bool, not {type(replace).__name__}")
        with self._lock:
            handle = self._open_handle()
            status = self._api.GalleryAdd(handle, key, data, size, label, int(replace))
            if status:
                raise self._fail(status, "Quorvane_GalleryAdd", handle)

    def remove(self, id: str) -> None:
        """Removes the entry with that id (NotFound when there is none)."""
        key = _text(id, "id")
        with self._lock:
            handle = self._open_handle()
            status = self._api.GalleryRemove(handle, key)
            if status:
                raise self._fail(status, "Quorvane_GalleryRemove", handle)

    def __len__(self) -> int:
        count = ctypes.c_int32()
        with self._lock:
            handle = self._open_handle()
            status = self._api.GalleryCount(handle, ctypes.byref(count))
            if status:
                raise self._fail(status, "Quorvane_GalleryCount", handle)
        return count.value

    def items(self) -> List[Tuple[str, Optional[str]]]:
        """(id, finger label) of every entry, in id order (byte order of the
        UTF-8): the gallery as it was at one moment, even while other
        processes write to it."""
        return self._listing(True)

    def __iter__(self) -> Iterator[str]:
        """The ids, in id order (a snapshot, as ``items``)."""
        return iter([entry_id for entry_id, _ in self._listing(False)])

    def __contains__(self, id: object) -> bool:
        """Whether an entry has this id now (other processes' changes read
        first)."""
        if not isinstance(id, str):
            return False
        try:
            key = _text(id, "id")
        except ValueError:  # no entry can have it
            return False
        with self._lock:
            handle = self._open_handle()
            status = self._api.GalleryFind(handle, key, None, 0, None, None)
            if status == _capi.STATUS_NOT_FOUND:
                return False
            if status:
                raise self._fail(status, "Quorvane_GalleryFind", handle)
        return True

    def _listing(self, with_finger: bool) -> List[Tuple[str, Optional[str]]]:
        # Quorvane_GalleryEntry reads what the count read: the lock keeps
        # every other call on this handle out until the last entry.
        size = _capi.GALLERY_TEXT_SIZE
        id_buffer = ctypes.create_string_buffer(size)
        finger_buffer = ctypes.create_string_buffer(size) if with_finger else None
        has_finger = ctypes.c_int32()
        has_finger_ref = ctypes.byref(has_finger)
        entries: List[Tuple[str, Optional[str]]] = []
        with self._lock:
            handle = self._open_handle()
            count = ctypes.c_int32()
            status = self._api.GalleryCount(handle, ctypes.byref(count))
            if status:
                raise self._fail(status, "Quorvane_GalleryCount", handle)
            entry = self._api.GalleryEntry
            for index in range(count.value):
                status = entry(handle, index, id_buffer, size, finger_buffer, size, has_finger_ref, None)
                if status:
                    raise self._fail(status, "Quorvane_GalleryEntry", handle)
                finger = None
                if finger_buffer is not None and has_finger.value:
                    finger = finger_buffer.value.decode("utf-8", "replace")
                entries.append((id_buffer.value.decode("utf-8", "replace"), finger))
        return entries

    # -- identification -------------------------------------------------------

    def identify(self, probe: Any, top: int = 5, level: Optional[int] = None) -> List[Candidate]:
        """The ``top`` best entries for probe, best first, equal scores by id.

        ``probe`` is a record or a template (bytes-like of 370 or 512 bytes),
        or a grey image (a 2-D uint8 array), which goes through the image path
        first (NoFeatures when it has too few minutiae). With ``level`` 1..5
        only the entries whose score reaches that level's threshold come back.
        """
        top = _buffers.integer(top, "top", 0, _buffers.INT32_MAX)
        threshold_level = 0 if level is None else _buffers.integer(level, "level", 1, 5)
        image = None
        if not isinstance(probe, (bytes, bytearray, str)) and _is_image(probe):
            image = _buffers.image(probe, None, None)
        else:
            data, size = _buffers.feature(probe, "probe")
        with self._lock:
            handle = self._open_handle()
            if top == 0:
                return []
            count = ctypes.c_int32()
            status = self._api.GalleryCount(handle, ctypes.byref(count))
            if status:
                raise self._fail(status, "Quorvane_GalleryCount", handle)
            room = min(top, count.value + 16)
            if image is not None:
                return self._identify_image(handle, image, room, threshold_level)
            return self._identify(handle, (data, size), room, threshold_level)

    def _identify(self, handle: ctypes.c_void_p, probe: Any, k: int, level: int) -> List[Candidate]:
        data, size = probe if isinstance(probe, tuple) else (probe, len(probe))
        results = (_capi.QuorvaneCandidate * max(k, 1))()
        found = ctypes.c_int32()
        status = self._api.GalleryIdentify(handle, data, size, k, level, results, ctypes.byref(found))
        if status:
            raise self._fail(status, "Quorvane_GalleryIdentify", handle)
        return [_candidate(results[i]) for i in range(min(found.value, k))]

    def _identify_image(self, handle: ctypes.c_void_p, image: Tuple[Any, int, int], k: int,
                        level: int) -> List[Candidate]:
        pixels, width, height = image
        results = (_capi.QuorvaneCandidate * max(k, 1))()
        found = ctypes.c_int32()
        status = self._api.GalleryIdentifyImage(handle, pixels, width, height, k, level, results,
                                                ctypes.byref(found))
        if status:
            raise self._fail(status, "Quorvane_GalleryIdentifyImage", handle)
        return [_candidate(results[i]) for i in range(min(found.value, k))]


def _candidate(c: _capi.QuorvaneCandidate) -> Candidate:
    finger = c.finger.decode("utf-8", "replace") if c.has_finger else None
    return Candidate(c.id.decode("utf-8", "replace"), finger, int(c.score))


def _is_image(obj: Any) -> bool:
    try:
        return memoryview(obj).ndim == 2
    except TypeError:
        return False

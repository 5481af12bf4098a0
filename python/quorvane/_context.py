# SPDX-License-Identifier: Apache-2.0
"""Contexts: the library's working memory for extraction, scoring and
consolidation, one per context, so that threads with contexts of their own
run in parallel (ctypes releases the interpreter lock during each call)."""

from __future__ import annotations

import ctypes
import threading
from typing import Any, Dict, Iterator, List, Mapping, Optional, Union

from . import _buffers, _capi, _library
from ._errors import NoMemory, error_for

LEVELS = range(1, 6)


class _LevelThresholds(Mapping[int, int]):
    """Security levels 1..5 and the score each asks for (a score at or above
    the threshold matches, as Quorvane_MatchTemplate decides), as the loaded
    library tells them (Quorvane_LevelThreshold), read when first needed."""

    __slots__ = ("_values",)

    def __init__(self) -> None:
        self._values: Optional[Dict[int, int]] = None

    def _read(self) -> Dict[int, int]:
        values = self._values
        if values is None:
            api = _library.api()
            values = {level: int(api.LevelThreshold(level)) for level in LEVELS}
            if any(not 0 <= t <= _capi.MAX_SCORE for t in values.values()):
                raise RuntimeError(f"{api.path} gives level thresholds out of range: {values}")
            self._values = values
        return values

    def __getitem__(self, level: int) -> int:
        return self._read()[level]

    def __iter__(self) -> Iterator[int]:
        return iter(LEVELS)

    def __len__(self) -> int:
        return len(LEVELS)

    def __repr__(self) -> str:
        return repr(self._read())


LEVEL_THRESHOLDS: Mapping[int, int] = _LevelThresholds()

BytesLike = Union[bytes, bytearray, memoryview]


def level_threshold(level: Any) -> int:
    """The score a security level 1..5 asks for (Quorvane_LevelThreshold)."""
    return LEVEL_THRESHOLDS[_buffers.integer(level, "level", 1, 5)]


class Context:
    """Working memory of its own for extract, make_template, consolidate and
    score (about 200 KB, allocated once, here).

    Calls on different contexts run at the same time on different threads;
    calls on one context wait for each other (a lock inside). The
    module-level functions use one context per thread, made on first use.
    A context is freed by ``close()``, by leaving a ``with`` block or when it
    is garbage-collected.
    """

    __slots__ = (
        "_api",
        "_handle",
        "_lock",
        "_record",
        "_template",
        "_value",
        "_value_pointer",
        "_score",
        "__weakref__",
    )

    def __init__(self) -> None:
        api = _library.api()
        self._api = api
        self._handle: Optional[ctypes.c_void_p] = None
        handle = api.NewContext()
        if not handle:
            raise NoMemory(_capi.STATUS_NO_MEMORY, "not enough memory for a context", "Quorvane_NewContext")
        self._handle = ctypes.c_void_p(handle)
        self._lock = threading.Lock()
        self._record = ctypes.create_string_buffer(_capi.RECORD_SIZE)
        self._template = ctypes.create_string_buffer(_capi.TEMPLATE_SIZE)
        self._value = ctypes.c_int32()
        self._value_pointer = ctypes.pointer(self._value)
        self._score = api.ContextScoreTemplates

    # -- life ---------------------------------------------------------------

    def close(self) -> None:
        """Frees the context's memory; later calls raise ValueError."""
        handle = getattr(self, "_handle", None)
        if handle is None:
            return
        with self._lock:
            if self._handle is not None:
                self._api.FreeContext(self._handle)
                self._handle = None

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # interpreter shutdown: the library may be gone already
            pass

    def __enter__(self) -> "Context":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._handle is None

    def _check(self) -> ctypes.c_void_p:
        handle = self._handle
        if handle is None:
            raise ValueError("the context is closed")
        return handle

    def _fail(self, status: int, function: str) -> Exception:
        return error_for(status, function, self._api)

    # -- the feature calls ------------------------------------------------

    def extract(self, image: Any, *, width: Optional[int] = None, height: Optional[int] = None) -> bytes:
        """The image path on one grey image: returns the 370-byte record.

        ``image`` is a 2-D C-contiguous uint8 array (height x width, 0 black),
        or any bytes-like object of width x height bytes with the ``width``
        and ``height`` keywords. A 152 x 200 sensor image is resampled to
        212 x 279 first; other sizes the image path takes are used as they
        are. Raises NoFeatures when too few minutiae are found, InvalidParam
        for a size the image path does not take.
        """
        pixels, w, h = _buffers.image(image, width, height)
        with self._lock:
            status = self._api.ContextExtractRecord(
                self._check(), pixels, w, h, self._record, _capi.RECORD_SIZE
            )
            record = self._record.raw
        if status:
            raise self._fail(status, "Quorvane_ContextExtractRecord")
        return record

    def make_template(self, record: Any) -> bytes:
        """Completes a 370-byte record (or a template's record part) into a
        512-byte template."""
        data, size = _buffers.feature(record, "record")
        with self._lock:
            status = self._api.ContextMakeTemplate(
                self._check(), data, size, self._template, _capi.TEMPLATE_SIZE
            )
            template = self._template.raw
        if status:
            raise self._fail(status, "Quorvane_ContextMakeTemplate")
        return template

    def consolidate(self, first: Any, second: Any, third: Any) -> bytes:
        """Three impressions of one finger, in capture order, into one
        512-byte template, as enrollment consolidates them. Each is a record
        or a template (its record part is used). Raises EnrollFailed when the
        impressions do not agree."""
        parts = [_buffers.feature(x, name) for x, name in ((first, "first"), (second, "second"), (third, "third"))]
        sizes = {size for _, size in parts}
        if len(sizes) == 1:
            size = sizes.pop()
            arguments = [data for data, _ in parts]
        else:  # mixed: the record part of each
            size = _capi.RECORD_SIZE
            arguments = [_buffers.feature_bytes(x, "impression")[: _capi.RECORD_SIZE] for x in (first, second, third)]
        with self._lock:
            status = self._api.ContextConsolidateRecords(
                self._check(), arguments[0], arguments[1], arguments[2], size, self._template, _capi.TEMPLATE_SIZE
            )
            template = self._template.raw
        if status:
            raise self._fail(status, "Quorvane_ContextConsolidateRecords")
        return template

    def score(self, reference: Any, probe: Any) -> int:
        """The score 0..2047 of probe against reference (each a record or a
        template), the one ``match`` holds against a level's threshold."""
        if type(reference) is bytes and type(probe) is bytes:
            rsize, psize = len(reference), len(probe)
            if (rsize != 370 and rsize != 512) or (psize != 370 and psize != 512):
                _buffers.feature(reference, "reference")
                _buffers.feature(probe, "probe")
            r, p = reference, probe
        else:
            r, rsize = _buffers.feature(reference, "reference")
            p, psize = _buffers.feature(probe, "probe")
        with self._lock:
            handle = self._handle
            if handle is None:
                raise ValueError("the context is closed")
            status = self._score(handle, r, rsize, p, psize, self._value_pointer)
            value = self._value.value
        if status:
            raise self._fail(status, "Quorvane_ContextScoreTemplates")
        return value

    def match(self, reference: Any, probe: Any, level: int = 3) -> bool:
        """Whether probe matches reference at security level 1..5 (the score
        reaches the level's threshold, ``level_threshold(level)``). False is
        an answer, not an error."""
        checked = _buffers.integer(level, "level", 1, 5)
        return self.score(reference, probe) >= LEVEL_THRESHOLDS[checked]

    def quality(self, template: Any) -> int:
        """The quality 0..100 of a record or template, from its minutia count."""
        data, size = _buffers.feature(template, "template")
        with self._lock:
            status = self._api.GetQualityEx(data, size, self._value_pointer)
            value = self._value.value
        if status:
            raise self._fail(status, "Quorvane_GetQualityEx")
        return value

    def score_gallery(self, probe: Any, templates: Any, threads: int = 0) -> Any:
        """Scores of probe against many entries (see quorvane.score_gallery);
        the library gives each of its threads working memory of its own, so
        this uses no context."""
        return score_gallery(probe, templates, threads, api=self._api)


def score_gallery(probe: Any, templates: Any, threads: int = 0, *, api: Optional[_capi.Api] = None) -> Any:
    """The score of probe against every entry: entry i as the reference,
    ``score(templates[i], probe)``; an entry whose header fails scores -1.

    ``templates`` is a list of records and templates (bytes), or a 2-D uint8
    array with one entry per row (rows of at least 370 bytes; passed to the
    library as they are, no copy). The scores come back as a list for a list
    and as a numpy int32 array for an array. ``threads``: the most threads
    to compute on; 0 lets the library choose (one per 64 entries, up to one
    per core: a small gallery is scored on the calling thread alone).
    """
    data, size = _buffers.feature(probe, "probe")
    threads = _buffers.integer(threads, "threads", 0, _buffers.INT32_MAX)
    entries, count, stride, as_array = _buffers.gallery(templates)
    if api is None:
        api = _library.api()
    if as_array:
        import numpy

        scores = numpy.empty(count, dtype=numpy.int32)
        if count == 0:
            return scores
        out = ctypes.cast(scores.ctypes.data, ctypes.POINTER(ctypes.c_int32))
    else:
        if count == 0:
            return []
        scores_c = (ctypes.c_int32 * count)()
        out = ctypes.cast(scores_c, ctypes.POINTER(ctypes.c_int32))
    status = api.ScoreGallery(data, size, entries, count, stride, threads, out)
    if status:
        raise error_for(status, "Quorvane_ScoreGallery", api)
    if as_array:
        return scores
    result: List[int] = scores_c[:]
    return result

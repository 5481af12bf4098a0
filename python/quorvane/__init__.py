# SPDX-License-Identifier: Apache-2.0
"""Quorvane fingerprint SDK for Python.

Images to feature records, templates, scores and decisions, one-to-many
search, galleries (quorvane.Gallery) and the fingerprint module, over the SDK's C library
(libquorvane.so, or Quorvane_SDK.dll from a 32-bit Python on Windows)
through ctypes.

    import numpy, quorvane
    record = quorvane.extract(image)              # image: height x width uint8 array
    template = quorvane.consolidate(r1, r2, r3)   # three impressions of one finger
    quorvane.score(template, record)              # 0..2047
    quorvane.match(template, record, level=3)     # True / False

The module-level functions may be called from any number of threads: each
thread gets working memory of its own (a Context), and the library runs them
in parallel with the answers of one thread.

The library is looked up through the QUORVANE_LIBRARY environment variable,
then next to this package, then by the system loader.
"""

from __future__ import annotations

import ctypes
import threading
from typing import Any, Optional

from . import _capi, _library
from ._capi import (
    IMAGE_CAPACITY,
    MAX_SCORE,
    RECORD_SIZE,
    TEMPLATE_SIZE,
    VERSION_SIZE,
)
from ._context import LEVEL_THRESHOLDS, Context, level_threshold
from ._context import score_gallery as _score_gallery
from ._device import Device, Event
from ._errors import (
    AlreadyExists,
    Busy,
    DeviceError,
    DiskFull,
    EnrollFailed,
    EnrollTimeout,
    FileError,
    InvalidParam,
    NoFeatures,
    NoMemory,
    NotAGallery,
    NotFound,
    NotMatched,
    QuorvaneError,
    ReadOnly,
)
from ._gallery import Candidate, Gallery
from ._library import LibraryNotFoundError

__version__ = "2.0.0"

__all__ = [
    "__version__",
    "sdk_version",
    "library_version",
    "library_path",
    "extract",
    "make_template",
    "consolidate",
    "score",
    "match",
    "quality",
    "score_gallery",
    "level_threshold",
    "Context",
    "Device",
    "Event",
    "Gallery",
    "Candidate",
    "QuorvaneError",
    "DeviceError",
    "EnrollTimeout",
    "EnrollFailed",
    "InvalidParam",
    "NotMatched",
    "NoFeatures",
    "NoMemory",
    "Busy",
    "NotFound",
    "AlreadyExists",
    "NotAGallery",
    "ReadOnly",
    "DiskFull",
    "FileError",
    "LibraryNotFoundError",
    "LEVEL_THRESHOLDS",
    "RECORD_SIZE",
    "TEMPLATE_SIZE",
    "IMAGE_CAPACITY",
    "VERSION_SIZE",
    "MAX_SCORE",
]

_local = threading.local()


def _context() -> Context:
    """This thread's context (made on first use, freed when the thread ends)."""
    try:
        return _local.context
    except AttributeError:
        context = _local.context = Context()
        return context


def sdk_version() -> str:
    """The version string of the loaded library (Quorvane_GetSDKVersion)."""
    api = _library.api()
    field = ctypes.create_string_buffer(VERSION_SIZE)
    status = api.GetSDKVersion(field)
    if status:
        from ._errors import error_for

        raise error_for(status, "Quorvane_GetSDKVersion", api)
    return field.raw.split(b"\0", 1)[0].decode("ascii", "replace")


def library_version() -> tuple:
    """(major, minor, patch) of the loaded library (Quorvane_GetVersion)."""
    api = _library.api()
    parts = [ctypes.c_int32() for _ in range(3)]
    status = api.GetVersion(*(ctypes.byref(p) for p in parts))
    if status:
        from ._errors import error_for

        raise error_for(status, "Quorvane_GetVersion", api)
    return tuple(p.value for p in parts)


def library_path() -> str:
    """The file of the loaded library."""
    return _library.api().path


def extract(image: Any, *, width: Optional[int] = None, height: Optional[int] = None) -> bytes:
    """The 370-byte feature record of a grey image.

    ``image`` is a 2-D C-contiguous uint8 array (height x width, 0 black), or
    any bytes-like object of width x height bytes given with ``width=`` and
    ``height=``. A 152 x 200 sensor image is resampled to 212 x 279 first;
    other sizes the image path takes (212 x 279, squares up to 397 x 397,
    212 wide up to 751 high, ...) are used as they are. Raises NoFeatures
    when too few minutiae are found, InvalidParam for a size the image path
    does not take.
    """
    return _context().extract(image, width=width, height=height)


def make_template(record: Any) -> bytes:
    """A 512-byte template from one 370-byte record (or a template's record part)."""
    return _context().make_template(record)


def consolidate(first: Any, second: Any, third: Any) -> bytes:
    """One 512-byte template from three impressions of a finger (records or
    templates, in capture order), as enrollment makes it. Raises
    EnrollFailed when they do not agree."""
    return _context().consolidate(first, second, third)


def score(reference: Any, probe: Any) -> int:
    """The score 0..2047 of probe against reference (records or templates)."""
    return _context().score(reference, probe)


def match(reference: Any, probe: Any, level: int = 3) -> bool:
    """Whether probe matches reference at security level 1..5."""
    return _context().match(reference, probe, level)


def quality(template: Any) -> int:
    """The quality 0..100 of a record or template."""
    return _context().quality(template)


def score_gallery(probe: Any, templates: Any, threads: int = 0) -> Any:
    """The scores of probe against every entry of templates, entry i as the
    reference (``score(templates[i], probe)``), on at most ``threads``
    threads (0: the library's choice, one per 64 entries up to one per core).
    An entry whose header fails scores -1.

    ``templates`` is a list of records and templates, or a 2-D uint8 array
    with one entry per row (rows of at least 370 bytes), which goes to the
    library without a copy. Returns a list for a list, a numpy int32 array
    for an array.
    """
    return _score_gallery(probe, templates, threads)

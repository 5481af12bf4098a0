# SPDX-License-Identifier: Apache-2.0
"""Exceptions for the statuses the library returns."""

from __future__ import annotations

from typing import Any, Dict, Optional, Tuple, Type

from . import _capi

# Used when the loaded library has no Quorvane_StatusText (the twelve only).
_FALLBACK_TEXTS = {
    _capi.STATUS_OK: "success",
    _capi.STATUS_DEVICE_ERROR: "no module, or the exchange with the module failed",
    _capi.STATUS_TIMEOUT: "the finger was not placed or lifted in time",
    _capi.STATUS_ENROLL_FAILED: "enrollment or consolidation gave no template",
    _capi.STATUS_INVALID_PARAM: "invalid argument",
    _capi.STATUS_NOT_MATCHED: "the templates do not match at the level",
    _capi.STATUS_NO_FEATURES: "too few minutiae found in the image",
    _capi.STATUS_NO_MEMORY: "not enough memory",
    _capi.STATUS_BUSY: "the context is in use by another call",
    _capi.STATUS_NOT_FOUND: "no such gallery file, or no entry with that id",
    _capi.STATUS_EXISTS: "an entry with that id exists already",
    _capi.STATUS_NOT_GALLERY: "the file is not a gallery, was made by a newer SDK, or is damaged",
    _capi.STATUS_READ_ONLY: "the gallery is read-only",
    _capi.STATUS_DISK_FULL: "no room on the disk; nothing was changed",
    _capi.STATUS_FILE_ERROR: "the gallery file failed",
}


class QuorvaneError(Exception):
    """A call into the library returned a status other than success.

    ``status`` is the library's status value, ``text`` its short English
    description (Quorvane_StatusText) and ``function`` the C function that
    returned it.
    """

    status: int = -1

    def __init__(self, status: int, text: str, function: str = "", detail: str = "") -> None:
        self.status = status
        self.text = text
        self.function = function
        self.detail = detail
        where = f"{function}: " if function else ""
        if detail:
            super().__init__(f"{where}{detail} [status {status}: {text}]")
        else:
            super().__init__(f"{where}{text} [status {status}]")

    def __reduce__(self) -> Tuple[Any, ...]:
        # Made again from what it was made of (and any attribute set since),
        # so that it survives pickling: raised in a worker process (Dask,
        # multiprocessing), it arrives as itself.
        return (type(self), (self.status, self.text, self.function, self.detail), dict(self.__dict__))


class DeviceError(QuorvaneError):
    """No module, a failed exchange with it, or a module error."""

    status = _capi.STATUS_DEVICE_ERROR


class EnrollTimeout(QuorvaneError):
    """Enrollment: the finger was not placed or lifted within the timeout."""

    status = _capi.STATUS_TIMEOUT


class EnrollFailed(QuorvaneError):
    """Enrollment or consolidation gave no template."""

    status = _capi.STATUS_ENROLL_FAILED


class InvalidParam(QuorvaneError, ValueError):
    """The library refused an argument (for example a template whose header
    fails, or an image size the image path does not take). Also a
    ValueError, like the argument checks made before any call."""

    status = _capi.STATUS_INVALID_PARAM


class NotMatched(QuorvaneError):
    """The templates do not match. Never raised: ``match`` returns False."""

    status = _capi.STATUS_NOT_MATCHED


class NoFeatures(QuorvaneError):
    """Extraction found too few minutiae in the image to make a record."""

    status = _capi.STATUS_NO_FEATURES


class NoMemory(QuorvaneError, MemoryError):
    """The library could not allocate what the call needs."""

    status = _capi.STATUS_NO_MEMORY


class Busy(QuorvaneError):
    """A call on a context overlapped another call on the same context and
    was not made. Contexts of this package take a lock of their own, so this
    is never raised by them."""

    status = _capi.STATUS_BUSY


class NotFound(QuorvaneError, LookupError):
    """Galleries: no such gallery file (opened without create), or no entry
    with that id."""

    status = _capi.STATUS_NOT_FOUND


class AlreadyExists(QuorvaneError):
    """Galleries: an entry with that id exists already (add with replace=True
    to replace it)."""

    status = _capi.STATUS_EXISTS


class NotAGallery(QuorvaneError):
    """The file is not a gallery, was made by a newer SDK, or is damaged."""

    status = _capi.STATUS_NOT_GALLERY


class ReadOnly(QuorvaneError):
    """The gallery was opened for reading, or its file, folder or file system
    is read-only."""

    status = _capi.STATUS_READ_ONLY


class DiskFull(QuorvaneError):
    """No room on the disk; nothing was changed."""

    status = _capi.STATUS_DISK_FULL


class FileError(QuorvaneError):
    """The gallery file failed otherwise (or another process held it too long)."""

    status = _capi.STATUS_FILE_ERROR


ERROR_CLASSES: Dict[int, Type[QuorvaneError]] = {
    cls.status: cls
    for cls in (DeviceError, EnrollTimeout, EnrollFailed, InvalidParam, NotMatched, NoFeatures, NoMemory, Busy,
                NotFound, AlreadyExists, NotAGallery, ReadOnly, DiskFull, FileError)
}


def status_text(status: int, api: Optional[_capi.Api] = None) -> str:
    """The library's text for a status value."""
    if api is not None and api.has("StatusText"):
        text = api.StatusText(status)
        if text:
            return text.decode("ascii", "replace")
    return _FALLBACK_TEXTS.get(status, "unknown status")


def error_for(status: int, function: str, api: Optional[_capi.Api] = None, detail: str = "") -> QuorvaneError:
    """The exception for a status (QuorvaneError itself for an unknown one)."""
    cls = ERROR_CLASSES.get(status, QuorvaneError)
    return cls(status, status_text(status, api), function, detail)

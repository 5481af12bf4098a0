# SPDX-License-Identifier: Apache-2.0
"""Argument checks and conversions, done before any call into the library.

Wrong types raise TypeError, wrong sizes and values ValueError. Every buffer
handed to the library is passed with the size it really has, so the library
never reads past it. A ``bytes`` object is passed as it is (no copy); other
buffers (bytearray, memoryview, array.array, numpy arrays) by address when
they are writable or expose one, otherwise as a copy.
"""

from __future__ import annotations

import ctypes
import operator
from typing import Any, Optional, Tuple

from . import _capi

INT32_MAX = 2**31 - 1
FEATURE_SIZES = (_capi.RECORD_SIZE, _capi.TEMPLATE_SIZE)


def _describe(obj: Any) -> str:
    return type(obj).__name__


def integer(value: Any, name: str, low: int, high: int) -> int:
    """An int (or an object with __index__, but not a bool) in [low, high]."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {_describe(value)}") from None
    if number < low or number > high:
        raise ValueError(f"{name} must be {low} to {high}, not {number}")
    return number


def byte_view(obj: Any, name: str) -> memoryview:
    """A memoryview of a bytes-like object, or TypeError."""
    if isinstance(obj, str):
        raise TypeError(f"{name} must be bytes-like (bytes, bytearray, memoryview, a uint8 array), not str")
    try:
        view = memoryview(obj)
    except TypeError:
        raise TypeError(
            f"{name} must be bytes-like (bytes, bytearray, memoryview, a uint8 array), not {_describe(obj)}"
        ) from None
    if view.itemsize != 1:
        raise TypeError(f"{name} must hold bytes (items of 1 byte), not items of {view.itemsize} bytes")
    return view


def address_of(obj: Any, view: memoryview) -> Any:
    """Something a c_void_p parameter takes that points at view's bytes.

    The caller keeps obj (and the returned object) alive during the call.
    """
    if type(obj) is bytes:
        return obj
    if not view.readonly:
        return (ctypes.c_char * view.nbytes).from_buffer(view)
    interface = getattr(obj, "__array_interface__", None)
    if isinstance(interface, dict) and interface.get("data") and view.c_contiguous:
        address = interface["data"][0]
        if address:
            return address
    return view.tobytes()


def feature(obj: Any, name: str) -> Tuple[Any, int]:
    """A record (370 bytes) or a template (512 bytes): (argument, size)."""
    if type(obj) is bytes:
        size = len(obj)
        if size == 370 or size == 512:
            return obj, size
        raise ValueError(f"{name} must be a 370-byte record or a 512-byte template, not {size} bytes")
    view = byte_view(obj, name)
    if view.ndim != 1 or not view.c_contiguous:
        raise ValueError(f"{name} must be one contiguous run of bytes (shape {view.shape})")
    size = view.nbytes
    if size not in FEATURE_SIZES:
        raise ValueError(f"{name} must be a 370-byte record or a 512-byte template, not {size} bytes")
    return address_of(obj, view), size


def feature_bytes(obj: Any, name: str) -> bytes:
    """A record or template as a bytes object (checked as `feature` does)."""
    if type(obj) is bytes:
        feature(obj, name)
        return obj
    view = byte_view(obj, name)
    feature(view, name)
    return view.tobytes()


def image(obj: Any, width: Optional[int], height: Optional[int]) -> Tuple[Any, int, int]:
    """An image as (argument, width, height).

    A 2-D uint8 buffer (a numpy array of height x width) gives its own size;
    any other bytes-like object needs width and height, and must hold exactly
    width x height bytes.
    """
    if isinstance(obj, str):
        raise TypeError("image must be a 2-D uint8 array or bytes-like, not str")
    try:
        view = memoryview(obj)
    except TypeError:
        raise TypeError(f"image must be a 2-D uint8 array or bytes-like, not {_describe(obj)}") from None
    if width is not None:
        width = integer(width, "width", 1, INT32_MAX)
    if height is not None:
        height = integer(height, "height", 1, INT32_MAX)
    if view.ndim == 2:
        if view.format != "B" or view.itemsize != 1:
            raise TypeError(f"image must be an array of uint8, not of format {view.format!r}")
        if not view.c_contiguous:
            raise ValueError("image must be C-contiguous (numpy.ascontiguousarray makes it so)")
        rows, columns = view.shape
        if (width is not None and width != columns) or (height is not None and height != rows):
            raise ValueError(
                f"width and height ({width} x {height}) disagree with the array's shape "
                f"{rows} x {columns} (height x width)"
            )
        width, height = columns, rows
        if width < 1 or height < 1:
            raise ValueError(f"image is empty ({height} x {width})")
    elif view.ndim == 1:
        if view.itemsize != 1:
            raise TypeError(f"image must hold bytes, not items of {view.itemsize} bytes")
        if width is None or height is None:
            raise TypeError("a flat image buffer needs width= and height= (or pass a 2-D uint8 array)")
        if not view.c_contiguous:
            raise ValueError("image must be one contiguous run of bytes")
        if view.nbytes != width * height:
            raise ValueError(
                f"image holds {view.nbytes} bytes, not width x height = {width} x {height} = {width * height}"
            )
    else:
        raise ValueError(f"image must be 2-D (height x width) or flat, not {view.ndim}-D")
    return address_of(obj, view), width, height


def gallery(templates: Any) -> Tuple[Any, int, int, bool]:
    """Gallery entries as one contiguous buffer: (argument, count, stride, as_array).

    A 2-D uint8 buffer of count x stride (stride at least 370) is passed as it
    is; a sequence of records and templates is joined into one buffer (records
    padded to 512 bytes when the sizes are mixed). as_array tells whether the
    caller gave an array (the scores then come back as a numpy array).
    """
    if isinstance(templates, (bytes, bytearray, str)):
        raise TypeError(
            "templates must be a list of records or templates, or a 2-D uint8 array of rows, not one "
            f"{_describe(templates)}"
        )
    if isinstance(templates, memoryview) or hasattr(templates, "__array_interface__") or _is_2d_buffer(templates):
        view = memoryview(templates)
        if view.ndim != 2:
            raise ValueError(f"a template array must be 2-D (entries x bytes), not {view.ndim}-D")
        if view.format != "B" or view.itemsize != 1:
            raise TypeError(f"a template array must be of uint8, not of format {view.format!r}")
        if not view.c_contiguous:
            raise ValueError("a template array must be C-contiguous (numpy.ascontiguousarray makes it so)")
        count, stride = view.shape
        if stride < _capi.RECORD_SIZE or stride > INT32_MAX:
            raise ValueError(f"template array rows must be at least 370 bytes, not {stride}")
        if count > INT32_MAX:
            raise ValueError(f"at most {INT32_MAX} entries, not {count}")
        argument = address_of(templates, view) if count else None
        return argument, count, stride, True
    try:
        entries = list(templates)
    except TypeError:
        raise TypeError(
            f"templates must be a list of records or templates, or a 2-D uint8 array, not {_describe(templates)}"
        ) from None
    count = len(entries)
    if count > INT32_MAX:
        raise ValueError(f"at most {INT32_MAX} entries, not {count}")
    if not all(type(entry) is bytes for entry in entries):
        entries = [feature_bytes(entry, f"templates[{i}]") for i, entry in enumerate(entries)]
    sizes = set(map(len, entries))
    if not sizes <= {370, 512}:
        for i, entry in enumerate(entries):
            if len(entry) not in FEATURE_SIZES:
                raise ValueError(
                    f"templates[{i}] must be a 370-byte record or a 512-byte template, not {len(entry)} bytes"
                )
    if count == 0:
        return None, 0, _capi.TEMPLATE_SIZE, False
    if len(sizes) == 1:
        stride = sizes.pop()
        return b"".join(entries), count, stride, False
    pad = bytes(_capi.TEMPLATE_SIZE - _capi.RECORD_SIZE)
    joined = b"".join(entry if len(entry) == 512 else entry + pad for entry in entries)
    return joined, count, _capi.TEMPLATE_SIZE, False


def _is_2d_buffer(obj: Any) -> bool:
    if isinstance(obj, (list, tuple)):
        return False
    try:
        return memoryview(obj).ndim == 2
    except TypeError:
        return False

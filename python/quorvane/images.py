# SPDX-License-Identifier: Apache-2.0
"""Reading and writing grey images as numpy arrays, with the standard library
and numpy only: binary PGM (P5) and 8-bit grey PNG, the formats of the SDK's
tool and of the public fingerprint sets.

    from quorvane.images import read_image
    image = read_image("101_1.png")      # height x width uint8 array
    record = quorvane.extract(image)
"""

from __future__ import annotations

import os
import struct
import zlib
from typing import Any, Union

PathLike = Union[str, "os.PathLike[str]"]

_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _numpy() -> Any:
    try:
        import numpy
    except ImportError as error:
        raise ImportError("quorvane.images needs numpy: install python3-numpy") from error
    return numpy


def read_image(path: PathLike) -> Any:
    """A grey image file (binary PGM or 8-bit grey PNG) as a height x width
    uint8 numpy array. ValueError for another format or a damaged file."""
    with open(path, "rb") as f:
        data = f.read()
    return decode_image(data, os.fspath(path))


def decode_image(data: bytes, name: str = "image") -> Any:
    """decode_image(bytes) -> array: read_image on bytes in memory."""
    if data[:8] == _PNG_SIGNATURE:
        return _decode_png(data, name)
    if data[:2] == b"P5":
        return _decode_pgm(data, name)
    raise ValueError(f"{name}: neither a binary PGM (P5) nor a PNG")


def write_pgm(path: PathLike, image: Any) -> None:
    """Writes a 2-D uint8 array as a binary PGM, the format the tool reads."""
    numpy = _numpy()
    array = numpy.ascontiguousarray(image)
    if array.ndim != 2 or array.dtype != numpy.uint8:
        raise ValueError("write_pgm takes a 2-D uint8 array")
    height, width = array.shape
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (width, height))
        f.write(array.tobytes())


def _decode_pgm(data: bytes, name: str) -> Any:
    numpy = _numpy()
    position = 2
    numbers = []
    while len(numbers) < 3:
        while position < len(data) and data[position : position + 1] in b" \t\r\n#":
            if data[position] == ord("#"):
                end = data.find(b"\n", position)
                position = len(data) if end < 0 else end
            position += 1
        start = position
        while position < len(data) and 48 <= data[position] <= 57:
            position += 1
        if start == position:
            raise ValueError(f"{name}: malformed PGM header")
        numbers.append(int(data[start:position]))
    width, height, maxval = numbers
    if not 1 <= maxval <= 255:
        raise ValueError(f"{name}: PGM with more than 8 bits a pixel is not supported")
    if width < 1 or height < 1:
        raise ValueError(f"{name}: empty PGM")
    position += 1  # the one whitespace byte after maxval
    count = width * height
    if len(data) - position < count:
        raise ValueError(f"{name}: truncated PGM ({len(data) - position} of {count} pixel bytes)")
    pixels = numpy.frombuffer(data, dtype=numpy.uint8, count=count, offset=position).reshape(height, width)
    if maxval != 255:
        wide = pixels.astype(numpy.int32)
        pixels = numpy.where(wide > maxval, 255, (wide * 255 + maxval // 2) // maxval)
    return pixels.astype(numpy.uint8)


def _decode_png(data: bytes, name: str) -> Any:
    numpy = _numpy()
    position = 8
    header = None
    compressed = []
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position : position + 8])
        body = data[position + 8 : position + 8 + length]
        if len(body) != length:
            raise ValueError(f"{name}: truncated PNG")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
        position += 12 + length
    if header is None:
        raise ValueError(f"{name}: PNG without a header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (0, 4) or interlace != 0:
        raise ValueError(
            f"{name}: only 8-bit grey PNG images without interlacing are read here "
            f"(this one: depth {depth}, colour type {colour}, interlace {interlace})"
        )
    channels = 1 if colour == 0 else 2
    try:
        raw = zlib.decompress(b"".join(compressed))
    except zlib.error as error:
        raise ValueError(f"{name}: damaged PNG data ({error})") from None
    row_bytes = width * channels
    if len(raw) != height * (row_bytes + 1):
        raise ValueError(f"{name}: PNG data of {len(raw)} bytes for {width} x {height}")
    rows = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(height, row_bytes + 1)
    filters = rows[:, 0]
    if filters.max(initial=0) > 4:
        raise ValueError(f"{name}: unknown PNG filter {int(filters.max())}")
    pixels = _unfilter(numpy, filters, rows[:, 1:], channels)
    return numpy.ascontiguousarray(pixels[:, ::channels]) if channels > 1 else pixels


def _unfilter(numpy: Any, filters: Any, filtered: Any, step: int) -> Any:
    """Undoes the PNG row filters. Each byte depends on its left, upper and
    upper-left neighbours only, so the bytes of one anti-diagonal (in units of
    a pixel) are independent: they are computed together, one diagonal after
    the other."""
    height, width = filtered.shape
    if (filters == 0).all():
        return filtered.copy()
    # A zero row above and zero pixels to the left stand for the borders.
    out = numpy.zeros((height + 1, width + step), dtype=numpy.int16)
    x = filtered.astype(numpy.int16)
    kind = filters.astype(numpy.int16)
    pixels = width // step
    for diagonal in range(height + pixels - 1):
        first = max(0, diagonal - pixels + 1)
        last = min(height - 1, diagonal)
        i = numpy.arange(first, last + 1)
        column = (diagonal - i) * step
        f = kind[i][:, None]
        j = column[:, None] + numpy.arange(step)[None, :]
        a = out[i[:, None] + 1, j]  # left (out's columns are shifted by step)
        b = out[i[:, None], j + step]  # up
        c = out[i[:, None], j]  # up-left
        p = a + b - c
        pa, pb, pc = numpy.abs(p - a), numpy.abs(p - b), numpy.abs(p - c)
        paeth = numpy.where((pa <= pb) & (pa <= pc), a, numpy.where(pb <= pc, b, c))
        prediction = numpy.select([f == 1, f == 2, f == 3, f == 4], [a, b, (a + b) >> 1, paeth], 0)
        out[i[:, None] + 1, j + step] = (x[i[:, None], j] + prediction) & 255
    return out[1:, step:].astype(numpy.uint8)

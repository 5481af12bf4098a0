# SPDX-License-Identifier: Apache-2.0
"""The fingerprint module: detection, capture, information and enrollment."""

from __future__ import annotations

import ctypes
import enum
import threading
from typing import Any, Callable, List, Optional

from . import _buffers, _capi, _library
from ._errors import error_for


class Event(enum.IntEnum):
    """Enrollment progress, passed to ``Device.enroll``'s ``on_event``.

    The payload: None for PLACE_FINGER and LIFT_FINGER, the attempt number
    (1..4) for ATTEMPT, the image just uploaded (a height x width uint8 numpy
    array, a copy) for IMAGE.
    """

    PLACE_FINGER = _capi.EVENT_PLACE_FINGER
    LIFT_FINGER = _capi.EVENT_LIFT_FINGER
    ATTEMPT = _capi.EVENT_ATTEMPT
    IMAGE = _capi.EVENT_IMAGE


EventHandler = Callable[[Event, Any], None]

INFO_CAPACITY = 65536  # the module announces the block's length in 16 bits

# The library drives one module link for the whole process.
_open_lock = threading.Lock()
_open_device: Optional["Device"] = None
_virtual_chosen = False


def _numpy() -> Any:
    try:
        import numpy
    except ImportError as error:
        raise ImportError("images from the module come as numpy arrays: install python3-numpy") from error
    return numpy


class Device:
    """The fingerprint module, opened on creation and closed by ``close()``
    or at the end of a ``with`` block.

    ``virtual_seed`` chooses the virtual module instead of a real one: a
    software module on a virtual machine with a virtual clock, touched by
    synthetic finger 1 of that seed's set (as the tool's ``--device virtual
    --seed N``). With None the real machine is searched (unless the
    environment variable QUORVANE_DEVICE chose the virtual module and no
    Device with a seed was opened in this process).

    One Device may be open at a time in a process. Its methods may be called
    from any thread; they wait for each other.
    """

    def __init__(self, virtual_seed: Optional[int] = None) -> None:
        global _open_device, _virtual_chosen
        if virtual_seed is not None:
            virtual_seed = _buffers.integer(virtual_seed, "virtual_seed", 0, _buffers.INT32_MAX)
        self._api = _library.api()
        self._lock = threading.RLock()
        self._open = False
        self._enrolling: Optional[int] = None  # the thread inside Quorvane_FpEnroll
        self.virtual_seed = virtual_seed
        with _open_lock:
            if _open_device is not None:
                raise RuntimeError("a Device is open already: close it first (the library drives one module)")
            if virtual_seed is not None:
                self._call("UseVirtualModule", virtual_seed)
                _virtual_chosen = True
            elif _virtual_chosen:
                self._call("UseVirtualModule", -1)
                _virtual_chosen = False
            self._call("OpenDevice")
            self._open = True
            _open_device = self

    def _call(self, name: str, *args: Any) -> None:
        status = getattr(self._api, name)(*args)
        if status:
            raise error_for(status, f"Quorvane_{name}", self._api)

    def _enter(self) -> None:
        if self._enrolling == threading.get_ident():
            raise RuntimeError("the module cannot be used from inside on_event (enrollment is running)")
        if not self._open:
            raise ValueError("the device is closed")

    def close(self) -> None:
        """Closes the link to the module."""
        global _open_device
        if self._enrolling == threading.get_ident():
            raise RuntimeError("the device cannot be closed from inside on_event")
        with self._lock, _open_lock:
            if not self._open:
                return
            self._open = False
            self._api.CloseDevice()
            if _open_device is self:
                _open_device = None

    def __enter__(self) -> "Device":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            if self._open:
                self.close()
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        return not self._open

    def detect_finger(self) -> bool:
        """Whether a finger lies on the sensor now."""
        self._enter()
        present = ctypes.c_int32()
        with self._lock:
            self._enter()
            self._call("DetectFinger", ctypes.byref(present))
        return bool(present.value)

    def capture(self) -> Any:
        """One image from the sensor: a height x width uint8 numpy array."""
        numpy = _numpy()
        self._enter()
        width, height = ctypes.c_int32(), ctypes.c_int32()
        pixels = ctypes.create_string_buffer(_capi.IMAGE_CAPACITY)
        with self._lock:
            self._enter()
            self._call(
                "CaptureImageEx", pixels, _capi.IMAGE_CAPACITY, ctypes.byref(width), ctypes.byref(height)
            )
        w, h = width.value, height.value
        if w <= 0 or h <= 0 or w * h > _capi.IMAGE_CAPACITY:
            raise error_for(_capi.STATUS_DEVICE_ERROR, "Quorvane_CaptureImageEx", self._api, f"image of {w} x {h}")
        return numpy.frombuffer(pixels.raw[: w * h], dtype=numpy.uint8).reshape(h, w).copy()

    def info(self) -> bytes:
        """The module's information block, as it sends it."""
        self._enter()
        block = ctypes.create_string_buffer(INFO_CAPACITY)
        length = ctypes.c_int32()
        with self._lock:
            self._enter()
            self._call("GetDeviceInfoEx", block, INFO_CAPACITY, ctypes.byref(length))
        n = length.value
        if n < 0 or n > INFO_CAPACITY:
            raise error_for(_capi.STATUS_DEVICE_ERROR, "Quorvane_GetDeviceInfoEx", self._api, f"length {n}")
        return block.raw[:n]

    @property
    def timeout(self) -> int:
        """The finger-wait timeout of enrollment in seconds (1..60)."""
        self._enter()
        seconds = ctypes.c_int32()
        with self._lock:
            self._call("GetTimeout", ctypes.byref(seconds))
        return seconds.value

    @timeout.setter
    def timeout(self, seconds: int) -> None:
        seconds = _buffers.integer(seconds, "timeout", 1, 60)
        self._enter()
        with self._lock:
            self._call("SetTimeout", seconds)

    def enroll(self, on_event: Optional[EventHandler] = None, timeout: Optional[int] = None) -> bytes:
        """Enrolls one finger from three impressions (at most four attempts)
        into a 512-byte template.

        ``on_event(event, payload)`` is called on this thread for each step
        (see Event). An exception it raises ends the calls to it; enrollment
        runs to its end and the exception is raised then. ``timeout``: the
        seconds (1..60) to wait for the finger to be placed or lifted, for
        this enrollment only (None: the device's ``timeout``).

        Raises EnrollTimeout, EnrollFailed or DeviceError.
        """
        if on_event is not None and not callable(on_event):
            raise TypeError(f"on_event must be callable, not {type(on_event).__name__}")
        if timeout is not None:
            timeout = _buffers.integer(timeout, "timeout", 1, 60)
        numpy = _numpy() if on_event is not None else None
        self._enter()
        failures: List[BaseException] = []

        def deliver(event: int, data: Optional[int]) -> None:
            # Runs inside Quorvane_FpEnroll: nothing may propagate into the C frame.
            if failures or on_event is None:
                return
            try:
                payload: Any = None
                if event == _capi.EVENT_ATTEMPT and data:
                    payload = ctypes.c_int32.from_address(data).value
                elif event == _capi.EVENT_IMAGE and data:
                    info = _capi.CapturedImageInfo.from_address(data)
                    w, h = info.width, info.height
                    if w > 0 and h > 0 and w * h <= 1 << 24 and info.image:
                        pixels = ctypes.string_at(info.image, w * h)
                        payload = numpy.frombuffer(pixels, dtype=numpy.uint8).reshape(h, w).copy()
                try:
                    kind: Any = Event(event)
                except ValueError:
                    kind = event
                on_event(kind, payload)
            except BaseException as error:  # noqa: B902 - stored and raised after the C call
                failures.append(error)

        handler = _capi.MessageHandler(deliver)  # held here for the whole enrollment
        template = ctypes.create_string_buffer(_capi.TEMPLATE_SIZE)
        with self._lock:
            self._enter()
            previous = None
            if timeout is not None:
                saved = ctypes.c_int32()
                self._call("GetTimeout", ctypes.byref(saved))
                previous = saved.value
                self._call("SetTimeout", timeout)
            self._enrolling = threading.get_ident()
            try:
                self._api.InstallMessageHandler(handler if on_event is not None else _capi.MessageHandler())
                status = self._api.FpEnroll(template)
            finally:
                self._api.InstallMessageHandler(_capi.MessageHandler())  # null: none
                self._enrolling = None
                if previous is not None:
                    self._api.SetTimeout(previous)
        del handler
        if failures:
            error = failures[0]
            if status and hasattr(error, "add_note"):
                error.add_note(f"enrollment ended with status {status} after on_event raised")
            raise error
        if status:
            raise error_for(status, "Quorvane_FpEnroll", self._api)
        return template.raw

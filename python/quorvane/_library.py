# SPDX-License-Identifier: Apache-2.0
"""Finding and loading the Quorvane library.

The order: the file named by the environment variable QUORVANE_LIBRARY (when
set, it is the only candidate: a library asked for is never silently
replaced by another; a bare file name is given to the system loader), then a library next to this package (where
``cmake --install`` puts a copy), then the system loader (LD_LIBRARY_PATH,
the ld.so cache; on Windows the DLL search path). When none loads, the error
lists every path tried and why it failed.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Any, List, Optional, Tuple

from . import _capi

ENVIRONMENT_VARIABLE = "QUORVANE_LIBRARY"

if _capi.IS_WINDOWS:
    LIBRARY_NAMES = ("Quorvane_SDK.dll",)
elif sys.platform == "darwin":
    LIBRARY_NAMES = ("libquorvane.2.dylib", "libquorvane.dylib")
else:
    LIBRARY_NAMES = ("libquorvane.so.2", "libquorvane.so")

SUPPORTED_MAJOR = 2


class LibraryNotFoundError(OSError):
    """No Quorvane library could be loaded. ``tried`` lists (path, reason)."""

    def __init__(self, tried: List[Tuple[str, str]]) -> None:
        self.tried = tried
        lines = [f"  {path}: {reason}" for path, reason in tried]
        hint = (
            f"set {ENVIRONMENT_VARIABLE} to the library's path "
            f"(e.g. build/src/{LIBRARY_NAMES[-1]}), or install the SDK"
        )
        super().__init__("cannot load the Quorvane library; tried:\n" + "\n".join(lines) + "\n" + hint)

    def __reduce__(self) -> Tuple[Any, ...]:  # pickled as what it was made of
        return (type(self), (self.tried,), dict(self.__dict__))


def _open(path: str) -> ctypes.CDLL:
    if _capi.IS_WINDOWS:
        return ctypes.WinDLL(path)  # type: ignore[attr-defined]  # __stdcall exports
    return ctypes.CDLL(path)


def _reason(error: OSError) -> str:
    text = str(error) or error.__class__.__name__
    # 64-bit Python and the 32-bit DLL: Windows says only "not a valid Win32 application".
    if _capi.IS_WINDOWS and getattr(error, "winerror", None) == 193:
        bits = ctypes.sizeof(ctypes.c_void_p) * 8
        text += f" (this Python is {bits}-bit; Quorvane_SDK.dll is a 32-bit DLL: use a 32-bit Python)"
    return text


def candidates() -> List[Tuple[str, bool]]:
    """The paths to try in order, each with whether it is a file path (as
    opposed to a bare name for the system loader)."""
    chosen = os.environ.get(ENVIRONMENT_VARIABLE)
    if chosen:
        # A bare file name goes to the system loader, as dlopen and LoadLibrary take it.
        bare = os.path.basename(chosen) == chosen
        return [(chosen, not bare)]
    here = os.path.dirname(os.path.abspath(__file__))
    found = [(os.path.join(here, name), True) for name in LIBRARY_NAMES]
    found += [(name, False) for name in LIBRARY_NAMES]
    return found


def _check_version(api: _capi.Api) -> Optional[str]:
    if not api.has("GetVersion"):
        return None
    major, minor, patch = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
    if api.GetVersion(ctypes.byref(major), ctypes.byref(minor), ctypes.byref(patch)) != 0:
        return "Quorvane_GetVersion failed"
    if major.value != SUPPORTED_MAJOR:
        return (
            f"the library is version {major.value}.{minor.value}.{patch.value}; "
            f"this package needs version {SUPPORTED_MAJOR}"
        )
    return None


def load() -> _capi.Api:
    """Loads the first library that works and binds its functions."""
    tried: List[Tuple[str, str]] = []
    for path, is_file in candidates():
        if is_file and not os.path.exists(path):
            tried.append((path, "no such file"))
            continue
        try:
            library = _open(path)
        except OSError as error:
            tried.append((path if is_file else f"{path} (system loader)", _reason(error)))
            continue
        shown = path if is_file else f"{path} (system loader)"
        if not hasattr(library, "Quorvane_GetSDKVersion"):
            tried.append((shown, "not a Quorvane library (no Quorvane_GetSDKVersion)"))
            continue
        where = path if is_file else (_loaded_path(library) or path)
        api = _capi.Api(library, where)
        problem = _check_version(api)
        if problem:
            tried.append((where, problem))
            continue
        return api
    raise LibraryNotFoundError(tried)


def _loaded_path(library: ctypes.CDLL) -> Optional[str]:
    """The file the system loader chose, where the platform can tell."""
    if _capi.IS_WINDOWS:
        buffer = ctypes.create_unicode_buffer(32768)
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)  # type: ignore[attr-defined]
        kernel32.GetModuleFileNameW.argtypes = [ctypes.c_void_p, ctypes.c_wchar_p, ctypes.c_uint32]
        if kernel32.GetModuleFileNameW(library._handle, buffer, len(buffer)):
            return buffer.value
        return None
    try:
        dl = ctypes.CDLL(None)
        dladdr = dl.dladdr
    except (OSError, AttributeError):
        return None

    class DlInfo(ctypes.Structure):
        _fields_ = [
            ("dli_fname", ctypes.c_char_p),
            ("dli_fbase", ctypes.c_void_p),
            ("dli_sname", ctypes.c_char_p),
            ("dli_saddr", ctypes.c_void_p),
        ]

    dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(DlInfo)]
    dladdr.restype = ctypes.c_int
    info = DlInfo()
    address = ctypes.cast(library.Quorvane_GetSDKVersion, ctypes.c_void_p).value
    if address and dladdr(address, ctypes.byref(info)) and info.dli_fname:
        return os.fsdecode(info.dli_fname)
    return None


_api: Optional[_capi.Api] = None
_lock = threading.Lock()


def api() -> _capi.Api:
    """The bound library, loaded on first use."""
    global _api
    bound = _api
    if bound is None:
        with _lock:
            if _api is None:
                _api = load()
            bound = _api
    return bound

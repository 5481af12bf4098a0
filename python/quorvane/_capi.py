# SPDX-License-Identifier: Apache-2.0
"""The C functions of libquorvane / Quorvane_SDK.dll and their ctypes signatures.

Every exported function is declared here once, in the order of the headers
(quorvane.h, then quorvane_ext.h). The rest of the package calls the library
only through the `Api` object `bind` returns. tests/test_capi.py parses the
installed headers and checks that each declared function has a signature here
with the same arguments, so the two cannot drift apart.

Buffers are passed as ``c_void_p``: ctypes then accepts a ``bytes`` object
(its own storage, no copy), a ctypes array or an integer address.
"""

from __future__ import annotations

import ctypes
import sys
from ctypes import POINTER, c_char_p, c_int32, c_void_p
from typing import Any, Dict, List, Optional, Tuple

IS_WINDOWS = sys.platform == "win32"

# Status values (quorvane.h, quorvane_ext.h). They never change.
STATUS_OK = 0
STATUS_DEVICE_ERROR = 1
STATUS_TIMEOUT = 2
STATUS_ENROLL_FAILED = 3
STATUS_INVALID_PARAM = 4
STATUS_NOT_MATCHED = 6
STATUS_NO_FEATURES = 7
STATUS_NO_MEMORY = 8
STATUS_BUSY = 15  # another call on the same context is running

# The gallery functions' statuses.
STATUS_NOT_FOUND = 9
STATUS_EXISTS = 10
STATUS_NOT_GALLERY = 11
STATUS_READ_ONLY = 12
STATUS_DISK_FULL = 13
STATUS_FILE_ERROR = 14

# Flags of Quorvane_GalleryOpen.
GALLERY_READ = 0
GALLERY_WRITE = 1
GALLERY_CREATE = 2
GALLERY_TEXT_MAX = 255  # bytes of an id or a finger label
GALLERY_TEXT_SIZE = GALLERY_TEXT_MAX + 1  # with the terminating zero
GALLERY_PATH_MAX = 4096

# Enrollment events passed to the message handler.
EVENT_PLACE_FINGER = 0
EVENT_LIFT_FINGER = 1
EVENT_ATTEMPT = 2
EVENT_IMAGE = 3

# Sizes in bytes of what crosses the interface.
RECORD_SIZE = 370
TEMPLATE_SIZE = 512
IMAGE_CAPACITY = 30400
VERSION_SIZE = 64
MAX_SCORE = 2047


class CapturedImageInfo(ctypes.Structure):
    """The payload of EVENT_IMAGE: the image just uploaded (library-owned)."""

    _fields_ = [
        ("width", c_int32),
        ("height", c_int32),
        ("image", POINTER(ctypes.c_uint8)),
    ]


# The enrollment callback: void (QUORVANE_CALL*)(int32_t event, const void* data).
# __stdcall on 32-bit Windows (WINFUNCTYPE), the C convention elsewhere.
if IS_WINDOWS:
    MessageHandler = ctypes.WINFUNCTYPE(None, c_int32, c_void_p)  # type: ignore[attr-defined]
else:
    MessageHandler = ctypes.CFUNCTYPE(None, c_int32, c_void_p)

class QuorvaneCandidate(ctypes.Structure):
    """One candidate of Quorvane_GalleryIdentify."""

    _fields_ = [
        ("score", c_int32),
        ("has_finger", c_int32),
        ("id", ctypes.c_char * (GALLERY_TEXT_MAX + 1)),
        ("finger", ctypes.c_char * (GALLERY_TEXT_MAX + 1)),
    ]


# Shorthands of the signature table.
_i32 = c_int32
_p_i32 = POINTER(c_int32)
_buf = c_void_p  # const uint8_t*, uint8_t*, char*
_ctx = c_void_p  # QuorvaneContext*
_text = c_char_p  # const char* (library-owned, zero-terminated)
_str = c_char_p  # const char* (the caller's, zero-terminated)
_gal = c_void_p  # QuorvaneGallery*
_p_gal = POINTER(c_void_p)  # QuorvaneGallery**
_p_cand = POINTER(QuorvaneCandidate)


# name: (restype, argtypes). The order follows the headers.
SIGNATURES: Dict[str, Tuple[Any, List[Any]]] = {
    # quorvane.h: the twelve.
    "Quorvane_OpenDevice": (_i32, []),
    "Quorvane_CloseDevice": (_i32, []),
    "Quorvane_DetectFinger": (_i32, [_p_i32]),
    "Quorvane_CaptureImage": (_i32, [_buf, _p_i32, _p_i32]),
    "Quorvane_SetTimeout": (_i32, [_i32]),
    "Quorvane_GetTimeout": (_i32, [_p_i32]),
    "Quorvane_InstallMessageHandler": (_i32, [MessageHandler]),
    "Quorvane_FpEnroll": (_i32, [_buf]),
    "Quorvane_GetQuality": (_i32, [_buf]),
    "Quorvane_MatchTemplate": (_i32, [_buf, _buf, _i32]),
    "Quorvane_GetDeviceInfo": (_i32, [_buf]),
    "Quorvane_GetSDKVersion": (_i32, [_buf]),
    # quorvane_ext.h: images and records.
    "Quorvane_ExtractRecord": (_i32, [_buf, _i32, _i32, _buf, _i32]),
    "Quorvane_MakeTemplate": (_i32, [_buf, _i32, _buf, _i32]),
    "Quorvane_ConsolidateRecords": (_i32, [_buf, _buf, _buf, _i32, _buf, _i32]),
    "Quorvane_ScoreTemplates": (_i32, [_buf, _i32, _buf, _i32, _p_i32]),
    "Quorvane_GetQualityEx": (_i32, [_buf, _i32, _p_i32]),
    "Quorvane_LevelThreshold": (_i32, [_i32]),
    # Contexts.
    "Quorvane_NewContext": (_ctx, []),
    "Quorvane_FreeContext": (None, [_ctx]),
    "Quorvane_ContextExtractRecord": (_i32, [_ctx, _buf, _i32, _i32, _buf, _i32]),
    "Quorvane_ContextMakeTemplate": (_i32, [_ctx, _buf, _i32, _buf, _i32]),
    "Quorvane_ContextConsolidateRecords": (_i32, [_ctx, _buf, _buf, _buf, _i32, _buf, _i32]),
    "Quorvane_ContextScoreTemplates": (_i32, [_ctx, _buf, _i32, _buf, _i32, _p_i32]),
    # One-to-many.
    "Quorvane_ScoreGallery": (_i32, [_buf, _i32, _buf, _i32, _i32, _i32, _p_i32]),
    # Galleries (not in the Windows DLL).
    "Quorvane_GalleryOpen": (_i32, [_str, _i32, _p_gal]),
    "Quorvane_GalleryAdd": (_i32, [_gal, _str, _buf, _i32, _str, _i32]),
    "Quorvane_GalleryRemove": (_i32, [_gal, _str]),
    "Quorvane_GalleryCount": (_i32, [_gal, _p_i32]),
    "Quorvane_GalleryEntry": (_i32, [_gal, _i32, _buf, _i32, _buf, _i32, _p_i32, _p_i32]),
    "Quorvane_GalleryFind": (_i32, [_gal, _str, _buf, _i32, _p_i32, _p_i32]),
    "Quorvane_GalleryIdentify": (_i32, [_gal, _buf, _i32, _i32, _i32, _p_cand, _p_i32]),
    "Quorvane_GalleryIdentifyImage": (_i32, [_gal, _buf, _i32, _i32, _i32, _i32, _p_cand, _p_i32]),
    "Quorvane_GallerySetThreads": (_i32, [_gal, _i32]),
    "Quorvane_GalleryLastError": (_i32, [_gal, _buf, _i32]),
    "Quorvane_GalleryClose": (None, [_gal]),
    # Device.
    "Quorvane_CaptureImageEx": (_i32, [_buf, _i32, _p_i32, _p_i32]),
    "Quorvane_GetDeviceInfoEx": (_i32, [_buf, _i32, _p_i32]),
    "Quorvane_UseVirtualModule": (_i32, [_i32]),
    # Library.
    "Quorvane_StatusText": (_text, [_i32]),
    "Quorvane_GetVersion": (_i32, [_p_i32, _p_i32, _p_i32]),
    "Quorvane_GetSDKVersionEx": (_i32, [_buf, _i32]),
}


# Calls of a few microseconds keep the interpreter lock: handing it to
# another thread and taking it back costs more than such a call takes, and
# with many threads the hand-overs queue up (16 threads scoring with the lock
# released gave a third of what one thread gives; kept, the rate stays that
# of one thread). Everything longer (extraction, consolidation, one-to-many
# scoring, the module) releases it, so threads compute at the same time.
KEEP_INTERPRETER_LOCK = frozenset({
    "Quorvane_ContextScoreTemplates",
    "Quorvane_ContextMakeTemplate",
    "Quorvane_GetQualityEx",
    "Quorvane_LevelThreshold",
})


def _lock_keeping_library(library: ctypes.CDLL) -> ctypes.CDLL:
    """The same loaded library, its functions called without releasing the
    interpreter lock (ctypes.PyDLL; with the stdcall convention on Windows)."""
    if IS_WINDOWS:
        class _PyWinDLL(ctypes.CDLL):
            _func_flags_ = ctypes._FUNCFLAG_STDCALL | ctypes._FUNCFLAG_PYTHONAPI  # type: ignore[attr-defined]

        return _PyWinDLL(library._name, handle=library._handle)
    return ctypes.PyDLL(library._name, handle=library._handle)


class MissingFunction:
    """Stands for an export the loaded library lacks (an older SDK)."""

    def __init__(self, name: str, path: str) -> None:
        self.name = name
        self.path = path

    def __call__(self, *args: Any) -> Any:
        raise NotImplementedError(
            f"{self.name} is not exported by {self.path}: the library is older than this package "
            f"(install a matching SDK or point QUORVANE_LIBRARY at one)"
        )

    def __bool__(self) -> bool:
        return False


class Api:
    """The bound functions of one loaded library, as attributes named like the C
    functions without the prefix (``api.ScoreTemplates``)."""

    def __init__(self, library: ctypes.CDLL, path: str) -> None:
        self.library = library
        self.path = path
        self.missing: List[str] = []
        keeping = _lock_keeping_library(library)
        for name, (restype, argtypes) in SIGNATURES.items():
            try:
                function = getattr(keeping if name in KEEP_INTERPRETER_LOCK else library, name)
            except AttributeError:
                setattr(self, name[len("Quorvane_"):], MissingFunction(name, path))
                self.missing.append(name)
                continue
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name[len("Quorvane_"):], function)

    def has(self, name: str) -> bool:
        """True when the library exports ``Quorvane_<name>``."""
        return bool(getattr(self, name, None))

    def __getattr__(self, name: str) -> Any:  # only for names not set above
        raise AttributeError(f"no C function Quorvane_{name} is declared in quorvane._capi")


# SPDX-License-Identifier: Apache-2.0
"""The ctypes signatures against the headers: every exported function has a
binding with the same arguments and result, every binding a declaration,
and the constants are the headers' values."""

from __future__ import annotations

import ctypes
import re

import pytest

import quorvane
from quorvane import _capi

DECLARATION = re.compile(
    r"QUORVANE_API\s+(?P<result>[^;()]*?)\s*QUORVANE_CALL\s+(?P<name>Quorvane_\w+)\s*\((?P<args>[^)]*)\)\s*;"
)
DEFINE = re.compile(r"^#define\s+(?P<name>[A-Z_0-9]+)\s+(?P<value>-?\d+)\b", re.M)


def _strip_comments(text: str) -> str:
    return re.sub(r"/\*.*?\*/", " ", text, flags=re.S)


def declarations(include_dir):
    found = {}
    for header in sorted((include_dir / "quorvane").glob("*.h")):
        text = " ".join(_strip_comments(header.read_text()).split())
        for m in DECLARATION.finditer(text):
            args = [a.strip() for a in m.group("args").split(",")]
            if args == ["void"]:
                args = []
            found[m.group("name")] = (m.group("result").strip(), args)
    return found


def c_kind(c_type: str) -> str:
    """What a C type is at the call: a 32-bit integer, a pointer, a callback, nothing."""
    t = " ".join(c_type.replace("*", " * ").split())
    if t == "void":
        return "void"
    if t == "MessageHandler":
        return "callback"
    if "*" in t:
        return "pointer"
    if t in ("int32_t", "const int32_t", "StatusCode", "EnrollEvent"):
        return "int32"
    raise AssertionError(f"a C type the check does not know: {c_type!r}")


def c_argument_type(argument: str) -> str:
    """The type part of 'const uint8_t* image' (the last word is the name)."""
    words = argument.replace("*", " * ").split()
    return " ".join(words[:-1])


def ctypes_kind(t) -> str:
    if t is None:
        return "void"
    if t is _capi.MessageHandler:
        return "callback"
    if t in (ctypes.c_int32,):
        return "int32"
    if t in (ctypes.c_void_p, ctypes.c_char_p) or (isinstance(t, type) and issubclass(t, ctypes._Pointer)):
        return "pointer"
    raise AssertionError(f"a ctypes type the check does not know: {t!r}")


def test_every_declared_function_has_a_matching_binding(include_dir):
    declared = declarations(include_dir)
    assert len(declared) >= 30, "the header parse found too few functions"
    missing = sorted(set(declared) - set(_capi.SIGNATURES))
    assert not missing, f"declared in the headers, no binding in quorvane._capi: {missing}"
    for name, (result, args) in declared.items():
        restype, argtypes = _capi.SIGNATURES[name]
        assert len(argtypes) == len(args), f"{name}: {len(args)} arguments in the header, {len(argtypes)} bound"
        assert ctypes_kind(restype) == c_kind(result), f"{name}: result {result!r} bound as {restype!r}"
        for i, (argument, bound) in enumerate(zip(args, argtypes)):
            assert ctypes_kind(bound) == c_kind(c_argument_type(argument)), (
                f"{name} argument {i + 1} ({argument!r}) bound as {bound!r}"
            )


def test_every_binding_is_declared(include_dir):
    stale = sorted(set(_capi.SIGNATURES) - set(declarations(include_dir)))
    assert not stale, f"bound in quorvane._capi but declared in no header: {stale}"


def not_on_windows(include_dir):
    """Functions the headers declare only outside Windows (#if !defined(_WIN32))."""
    names = set()
    for header in (include_dir / "quorvane").glob("*.h"):
        for block in re.findall(r"#if !defined\(_WIN32\)(.*?)#endif", header.read_text(), re.S):
            names.update(re.findall(r"QUORVANE_CALL\s+(Quorvane_\w+)\s*\(", block))
    return names


def test_windows_definition_file_agrees_with_the_argument_counts(include_dir):
    # On 32-bit Windows each argument is 4 bytes on the stack: Name@bytes.
    from conftest import SOURCE

    definition = SOURCE / "src" / "api" / "Quorvane_SDK.def"
    if not definition.exists():
        pytest.skip(f"no {definition} (not a source tree)")
    entries = dict(re.findall(r"^\s*(Quorvane_\w+)@(\d+)", definition.read_text(), re.M))
    absent = not_on_windows(include_dir)
    for name, (_, argtypes) in _capi.SIGNATURES.items():
        if name in absent:
            assert name not in entries, f"{name} is declared for other systems only but is in the .def"
            continue
        assert name in entries, f"{name} is not in the .def"
        assert int(entries[name]) == 4 * len(argtypes), f"{name}@{entries[name]}: {len(argtypes)} arguments bound"


def test_the_loaded_library_exports_every_binding(api):
    assert api.missing == []


def test_constants_are_the_headers_values(include_dir):
    defines = {}
    for header in (include_dir / "quorvane").glob("*.h"):
        defines.update({m.group("name"): int(m.group("value")) for m in DEFINE.finditer(header.read_text())})
    expected = {
        "STATUS_OK": _capi.STATUS_OK,
        "STATUS_DEVICE_ERROR": _capi.STATUS_DEVICE_ERROR,
        "STATUS_TIMEOUT": _capi.STATUS_TIMEOUT,
        "STATUS_ENROLL_FAILED": _capi.STATUS_ENROLL_FAILED,
        "STATUS_INVALID_PARAM": _capi.STATUS_INVALID_PARAM,
        "STATUS_NOT_MATCHED": _capi.STATUS_NOT_MATCHED,
        "QUORVANE_STATUS_NO_FEATURES": _capi.STATUS_NO_FEATURES,
        "QUORVANE_STATUS_NO_MEMORY": _capi.STATUS_NO_MEMORY,
        "QUORVANE_STATUS_BUSY": _capi.STATUS_BUSY,
        "EVENT_PLACE_FINGER": quorvane.Event.PLACE_FINGER,
        "EVENT_LIFT_FINGER": quorvane.Event.LIFT_FINGER,
        "EVENT_ATTEMPT": quorvane.Event.ATTEMPT,
        "EVENT_IMAGE": quorvane.Event.IMAGE,
        "QUORVANE_RECORD_SIZE": quorvane.RECORD_SIZE,
        "QUORVANE_TEMPLATE_SIZE": quorvane.TEMPLATE_SIZE,
        "QUORVANE_IMAGE_CAPACITY": quorvane.IMAGE_CAPACITY,
        "QUORVANE_VERSION_SIZE": quorvane.VERSION_SIZE,
        "QUORVANE_MAX_SCORE": quorvane.MAX_SCORE,
        "QUORVANE_STATUS_NOT_FOUND": _capi.STATUS_NOT_FOUND,
        "QUORVANE_STATUS_EXISTS": _capi.STATUS_EXISTS,
        "QUORVANE_STATUS_NOT_GALLERY": _capi.STATUS_NOT_GALLERY,
        "QUORVANE_STATUS_READ_ONLY": _capi.STATUS_READ_ONLY,
        "QUORVANE_STATUS_DISK_FULL": _capi.STATUS_DISK_FULL,
        "QUORVANE_STATUS_FILE_ERROR": _capi.STATUS_FILE_ERROR,
        "QUORVANE_GALLERY_READ": _capi.GALLERY_READ,
        "QUORVANE_GALLERY_WRITE": _capi.GALLERY_WRITE,
        "QUORVANE_GALLERY_CREATE": _capi.GALLERY_CREATE,
        "QUORVANE_GALLERY_TEXT_SIZE": _capi.GALLERY_TEXT_SIZE,
    }
    for name, value in expected.items():
        assert defines.get(name) == value, f"{name}: header {defines.get(name)}, package {value}"
    for status, cls in quorvane._errors.ERROR_CLASSES.items():
        assert cls.status == status


def test_level_thresholds_are_the_librarys_and_the_headers(include_dir, api):
    defines = {}
    for header in (include_dir / "quorvane").glob("*.h"):
        defines.update({m.group("name"): int(m.group("value")) for m in DEFINE.finditer(header.read_text())})
    header = {level: defines[f"QUORVANE_LEVEL_{level}_THRESHOLD"] for level in range(1, 6)}
    assert {level: api.LevelThreshold(level) for level in range(1, 6)} == header
    assert dict(quorvane.LEVEL_THRESHOLDS) == header
    assert [quorvane.level_threshold(level) for level in range(1, 6)] == [header[level] for level in range(1, 6)]
    for level in (0, 6, -1, 2**31 - 1):
        assert api.LevelThreshold(level) == -1


def test_level_thresholds_are_read_from_the_loaded_library(monkeypatch):
    class Library:
        path = "/stand-in/libquorvane.so"

        @staticmethod
        def LevelThreshold(level):
            return 1000 + level

    from quorvane._context import _LevelThresholds

    monkeypatch.setattr(quorvane._library, "_api", Library())
    assert dict(_LevelThresholds()) == {1: 1001, 2: 1002, 3: 1003, 4: 1004, 5: 1005}
    Library.LevelThreshold = staticmethod(lambda level: -1)
    with pytest.raises(RuntimeError, match="out of range"):
        _LevelThresholds()[3]


def test_version_is_the_headers_and_the_librarys(include_dir):
    text = (include_dir / "quorvane" / "quorvane.h").read_text()
    header = tuple(int(re.search(rf"#define QUORVANE_VERSION_{part}\s+(\d+)", text).group(1))
                   for part in ("MAJOR", "MINOR", "PATCH"))
    assert quorvane.__version__ == "%d.%d.%d" % header
    assert quorvane.library_version() == header
    assert quorvane.sdk_version().startswith("QuorvaneSDK_")
    assert "V%d.%d.%d" % header in quorvane.sdk_version()


def test_status_texts_come_from_the_library(api):
    for status in (1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15):
        error = quorvane._errors.error_for(status, "Quorvane_X", api)
        assert error.text == api.StatusText(status).decode()
        assert error.status == status and error.function == "Quorvane_X"
        assert str(status) in str(error) and error.text in str(error)
    assert type(quorvane._errors.error_for(99, "f", api)) is quorvane.QuorvaneError


def test_only_calls_of_microseconds_keep_the_interpreter_lock(api):
    keeping = {name for name in _capi.SIGNATURES
               if getattr(api, name[len("Quorvane_"):])._flags_ & ctypes._FUNCFLAG_PYTHONAPI}
    assert keeping == set(_capi.KEEP_INTERPRETER_LOCK)
    # Extraction, consolidation, one-to-many scoring and the module release it.
    assert not keeping & {"Quorvane_ContextExtractRecord", "Quorvane_ContextConsolidateRecords",
                          "Quorvane_ScoreGallery", "Quorvane_FpEnroll", "Quorvane_OpenDevice",
                          "Quorvane_CaptureImageEx"}


STRUCT = re.compile(r"typedef struct (?P<name>\w+) \{(?P<body>[^}]*)\}")
FIELD = re.compile(r"(?P<type>[\w ]+?\*?)\s*(?P<name>\w+)(\[(?P<count>\d+)\])?$")


@pytest.mark.parametrize("c_name, structure", [("CapturedImageInfo", _capi.CapturedImageInfo),
                                               ("QuorvaneCandidate", _capi.QuorvaneCandidate)])
def test_structures_have_the_headers_fields(include_dir, c_name, structure):
    text = " ".join(_strip_comments("".join(h.read_text() for h in (include_dir / "quorvane").glob("*.h"))).split())
    body = {m.group("name"): m.group("body") for m in STRUCT.finditer(text)}[c_name]
    fields = [FIELD.match(f.strip()) for f in body.split(";") if f.strip()]
    bound = structure._fields_
    assert [f.group("name") for f in fields] == [name for name, _ in bound]
    for field, (name, ctype) in zip(fields, bound):
        if field.group("count"):
            assert ctypes.sizeof(ctype) == int(field.group("count")), name
        elif "*" in field.group("type"):
            assert ctypes.sizeof(ctype) == ctypes.sizeof(ctypes.c_void_p), name
        else:
            assert ctype is ctypes.c_int32 and "int32_t" in field.group("type"), name

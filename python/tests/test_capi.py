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


def test_windows_definition_file_agrees_with_the_argument_counts():
    # On 32-bit Windows each argument is 4 bytes on the stack: Name@bytes.
    from conftest import SOURCE

    definition = SOURCE / "src" / "api" / "Quorvane_SDK.def"
    if not definition.exists():
        pytest.skip(f"no {definition} (not a source tree)")
    entries = dict(re.findall(r"^\s*(Quorvane_\w+)@(\d+)", definition.read_text(), re.M))
    for name, (_, argtypes) in _capi.SIGNATURES.items():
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
        "EVENT_PLACE_FINGER": quorvane.Event.PLACE_FINGER,
        "EVENT_LIFT_FINGER": quorvane.Event.LIFT_FINGER,
        "EVENT_ATTEMPT": quorvane.Event.ATTEMPT,
        "EVENT_IMAGE": quorvane.Event.IMAGE,
        "QUORVANE_RECORD_SIZE": quorvane.RECORD_SIZE,
        "QUORVANE_TEMPLATE_SIZE": quorvane.TEMPLATE_SIZE,
        "QUORVANE_IMAGE_CAPACITY": quorvane.IMAGE_CAPACITY,
        "QUORVANE_VERSION_SIZE": quorvane.VERSION_SIZE,
        "QUORVANE_MAX_SCORE": quorvane.MAX_SCORE,
    }
    for name, value in expected.items():
        assert defines.get(name) == value, f"{name}: header {defines.get(name)}, package {value}"
    for status, cls in quorvane._errors.ERROR_CLASSES.items():
        assert cls.status == status


def test_version_is_the_headers_and_the_librarys(include_dir):
    text = (include_dir / "quorvane" / "quorvane.h").read_text()
    header = tuple(int(re.search(rf"#define QUORVANE_VERSION_{part}\s+(\d+)", text).group(1))
                   for part in ("MAJOR", "MINOR", "PATCH"))
    assert quorvane.__version__ == "%d.%d.%d" % header
    assert quorvane.library_version() == header
    assert quorvane.sdk_version().startswith("QuorvaneSDK_")
    assert "V%d.%d.%d" % header in quorvane.sdk_version()


def test_status_texts_come_from_the_library(api):
    for status in (1, 2, 3, 4, 6, 7, 8):
        error = quorvane._errors.error_for(status, "Quorvane_X", api)
        assert error.text == api.StatusText(status).decode()
        assert error.status == status and error.function == "Quorvane_X"
        assert str(status) in str(error) and error.text in str(error)
    assert type(quorvane._errors.error_for(99, "f", api)) is quorvane.QuorvaneError

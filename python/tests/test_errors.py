# SPDX-License-Identifier: Apache-2.0
"""Errors: wrong types and sizes are refused before any call into the library;
what the library refuses comes back as the exception of its status, which
survives pickling (raised in another process, it arrives as itself)."""

from __future__ import annotations

import array
import concurrent.futures
import copy
import multiprocessing
import pickle

import numpy
import pytest

import quorvane
from quorvane import _capi, _library


class Recorder:
    """Stands for the bound library and records every C function called."""

    def __init__(self, real):
        self.real = real
        self.calls = []

    def __getattr__(self, name):
        function = getattr(self.real, name)
        if not callable(function) or name == "has":
            return function

        def call(*args):
            self.calls.append(name)
            return function(*args)

        return call


@pytest.fixture
def recorder(monkeypatch, api):
    """The module functions' context and the library as the package sees
    them, both calling through a Recorder."""
    recorder = Recorder(api)
    context = quorvane.Context()
    context._api = recorder
    context._score = getattr(recorder, "ContextScoreTemplates")
    monkeypatch.setattr(quorvane._local, "context", context, raising=False)
    monkeypatch.setattr(_library, "_api", recorder)
    yield recorder
    context._api = api
    context.close()


RECORD = b"30" + b"0" + bytes([20]) + bytes(366)  # a header that passes; sizes are what matter here
TEMPLATE = RECORD + bytes(142)
IMAGE = numpy.zeros((200, 152), numpy.uint8)

# (call, arguments, keywords, exception, words of the message)
BAD_ARGUMENTS = [
    # extract
    (quorvane.extract, (None,), {}, TypeError, "image"),
    (quorvane.extract, ("pixels",), {}, TypeError, "str"),
    (quorvane.extract, (12,), {}, TypeError, "int"),
    (quorvane.extract, (IMAGE.astype(numpy.int16),), {}, TypeError, "uint8"),
    (quorvane.extract, (IMAGE.astype(bool),), {}, TypeError, "uint8"),
    (quorvane.extract, (IMAGE[:, ::2],), {}, ValueError, "contiguous"),
    (quorvane.extract, (IMAGE.T,), {}, ValueError, "contiguous"),
    (quorvane.extract, (numpy.zeros((2, 200, 152), numpy.uint8),), {}, ValueError, "2-D"),
    (quorvane.extract, (numpy.zeros((0, 152), numpy.uint8),), {}, ValueError, "empty"),
    (quorvane.extract, (IMAGE,), {"width": 150}, ValueError, "shape"),
    (quorvane.extract, (IMAGE,), {"height": 199}, ValueError, "shape"),
    (quorvane.extract, (bytes(30400),), {}, TypeError, "width"),
    (quorvane.extract, (bytes(30400),), {"width": 152}, TypeError, "height"),
    (quorvane.extract, (bytes(30399),), {"width": 152, "height": 200}, ValueError, "30399"),
    (quorvane.extract, (bytes(30401),), {"width": 152, "height": 200}, ValueError, "30401"),
    (quorvane.extract, (bytes(30400),), {"width": 152.0, "height": 200}, TypeError, "width"),
    (quorvane.extract, (bytes(30400),), {"width": True, "height": 200}, TypeError, "bool"),
    (quorvane.extract, (bytes(30400),), {"width": -152, "height": -200}, ValueError, "width"),
    (quorvane.extract, (bytes(30400),), {"width": 0, "height": 200}, ValueError, "width"),
    (quorvane.extract, (bytes(4),), {"width": 2**31, "height": 1}, ValueError, "width"),
    (quorvane.extract, (array.array("H", bytes(30400)),), {"width": 152, "height": 100}, TypeError, "bytes"),
    # make_template
    (quorvane.make_template, (None,), {}, TypeError, "record"),
    (quorvane.make_template, ("30",), {}, TypeError, "str"),
    (quorvane.make_template, (RECORD[:369],), {}, ValueError, "369"),
    (quorvane.make_template, (RECORD + b"\0",), {}, ValueError, "371"),
    (quorvane.make_template, (TEMPLATE + b"\0",), {}, ValueError, "513"),
    (quorvane.make_template, (b"",), {}, ValueError, "0 bytes"),
    (quorvane.make_template, (numpy.zeros(185, numpy.uint16),), {}, TypeError, "items of 2 bytes"),
    (quorvane.make_template, (numpy.zeros((2, 185), numpy.uint8),), {}, ValueError, "contiguous run"),
    (quorvane.make_template, (numpy.zeros(740, numpy.uint8)[::2],), {}, ValueError, "contiguous run"),
    # consolidate
    (quorvane.consolidate, (RECORD, RECORD, None), {}, TypeError, "third"),
    (quorvane.consolidate, (RECORD, RECORD[:100], RECORD), {}, ValueError, "second"),
    (quorvane.consolidate, (b"x" * 371, RECORD, RECORD), {}, ValueError, "first"),
    # score, match
    (quorvane.score, (RECORD, None), {}, TypeError, "probe"),
    (quorvane.score, (None, RECORD), {}, TypeError, "reference"),
    (quorvane.score, (RECORD, RECORD[:-1]), {}, ValueError, "probe"),
    (quorvane.score, (TEMPLATE[:400], RECORD), {}, ValueError, "reference"),
    (quorvane.score, (RECORD, "30" * 185), {}, TypeError, "str"),
    (quorvane.match, (RECORD, RECORD, 0), {}, ValueError, "level"),
    (quorvane.match, (RECORD, RECORD, 6), {}, ValueError, "level"),
    (quorvane.match, (RECORD, RECORD, 3.0), {}, TypeError, "level"),
    (quorvane.match, (RECORD, RECORD, "3"), {}, TypeError, "level"),
    (quorvane.match, (RECORD, RECORD, None), {}, TypeError, "level"),
    (quorvane.match, (RECORD, RECORD[:10], 3), {}, ValueError, "probe"),
    (quorvane.level_threshold, (True,), {}, TypeError, "bool"),
    # quality
    (quorvane.quality, (None,), {}, TypeError, "template"),
    (quorvane.quality, (TEMPLATE[:4],), {}, ValueError, "4 bytes"),
    # score_gallery
    (quorvane.score_gallery, (RECORD, None), {}, TypeError, "templates"),
    (quorvane.score_gallery, (RECORD, TEMPLATE * 3), {}, TypeError, "bytes"),
    (quorvane.score_gallery, (RECORD, "abc"), {}, TypeError, "str"),
    (quorvane.score_gallery, (RECORD, 5), {}, TypeError, "int"),
    (quorvane.score_gallery, (RECORD, [TEMPLATE, RECORD[:300]]), {}, ValueError, "templates[1]"),
    (quorvane.score_gallery, (RECORD, [TEMPLATE, None]), {}, TypeError, "templates[1]"),
    (quorvane.score_gallery, (RECORD[:1], [TEMPLATE]), {}, ValueError, "probe"),
    (quorvane.score_gallery, (RECORD, [TEMPLATE]), {"threads": -1}, ValueError, "threads"),
    (quorvane.score_gallery, (RECORD, [TEMPLATE]), {"threads": 1.5}, TypeError, "threads"),
    (quorvane.score_gallery, (RECORD, numpy.zeros((3, 369), numpy.uint8)), {}, ValueError, "370"),
    (quorvane.score_gallery, (RECORD, numpy.zeros((3, 512), numpy.int8)), {}, TypeError, "uint8"),
    (quorvane.score_gallery, (RECORD, numpy.zeros(1536, numpy.uint8)), {}, ValueError, "2-D"),
    (quorvane.score_gallery, (RECORD, numpy.zeros((512, 3), numpy.uint8).T), {}, ValueError, "contiguous"),
    (quorvane.score_gallery, (RECORD, numpy.zeros((3, 1024), numpy.uint8)[:, :512]), {}, ValueError,
     "contiguous"),
]


@pytest.mark.parametrize("call, args, kwargs, exception, words", BAD_ARGUMENTS,
                         ids=[f"{c.__name__}-{i}" for i, (c, *_) in enumerate(BAD_ARGUMENTS)])
def test_bad_arguments_are_refused_before_any_call(recorder, call, args, kwargs, exception, words):
    with pytest.raises(exception) as raised:
        call(*args, **kwargs)
    assert words in str(raised.value)
    assert recorder.calls == [], f"the library was called: {recorder.calls}"


def test_the_same_checks_on_a_context(api):
    with quorvane.Context() as context:
        for call, args, kwargs, exception, words in BAD_ARGUMENTS:
            method = getattr(context, call.__name__, None)
            if method is None:
                continue
            with pytest.raises(exception):
                method(*args, **kwargs)


def test_the_device_s_arguments_are_checked_before_any_call(recorder):
    for seed, exception in ((-1, ValueError), (2**31, ValueError), ("1", TypeError), (1.0, TypeError),
                            (False, TypeError)):
        with pytest.raises(exception):
            quorvane.Device(virtual_seed=seed)
    assert recorder.calls == []


# What the library refuses: sizes are right, contents are not.
def test_a_header_that_fails_is_invalid_param(synthetic_records):
    record = next(iter(synthetic_records.values()))
    bad = b"xx" + record[2:]
    for call, args in ((quorvane.score, (bad, record)), (quorvane.score, (record, bad)),
                       (quorvane.make_template, (bad,)), (quorvane.consolidate, (record, record, bad)),
                       (quorvane.quality, (bad,)), (quorvane.score_gallery, (bad, [record]))):
        with pytest.raises(quorvane.InvalidParam) as raised:
            call(*args)
        error = raised.value
        assert error.status == 4 and isinstance(error, quorvane.QuorvaneError) and isinstance(error, ValueError)
        assert error.function.startswith("Quorvane_") and error.text in str(error)


def test_a_blank_image_has_no_features_and_an_odd_size_is_refused():
    with pytest.raises(quorvane.NoFeatures) as raised:
        quorvane.extract(numpy.full((200, 152), 255, numpy.uint8))
    assert raised.value.status == 7 and "minutiae" in raised.value.text
    with pytest.raises(quorvane.InvalidParam):
        quorvane.extract(numpy.zeros((800, 600), numpy.uint8))
    with pytest.raises(quorvane.InvalidParam):
        quorvane.extract(bytes(16), width=4, height=4)


def test_error_classes():
    for cls, status in ((quorvane.DeviceError, 1), (quorvane.EnrollTimeout, 2), (quorvane.EnrollFailed, 3),
                        (quorvane.InvalidParam, 4), (quorvane.NotMatched, 6), (quorvane.NoFeatures, 7),
                        (quorvane.NoMemory, 8), (quorvane.Busy, 15)):
        assert issubclass(cls, quorvane.QuorvaneError) and cls.status == status
        error = quorvane._errors.error_for(status, "Quorvane_Something")
        assert type(error) is cls and error.status == status
    assert issubclass(quorvane.NoMemory, MemoryError)


def test_match_never_raises_not_matched(synthetic_records):
    records = list(synthetic_records.values())
    decisions = {quorvane.match(records[0], r, 5) for r in records}
    assert decisions == {True, False}


def test_a_library_without_a_function_says_so():
    missing = _capi.MissingFunction("Quorvane_GalleryOpen", "/old/libquorvane.so")
    with pytest.raises(NotImplementedError, match="Quorvane_GalleryOpen.*older"):
        missing()


def test_the_recorder_sees_the_calls_that_are_made(recorder, synthetic_records):
    record = next(iter(synthetic_records.values()))
    quorvane.score(record, record)
    quorvane.score_gallery(record, [record])
    assert recorder.calls == ["ContextScoreTemplates", "ScoreGallery"]


ALL_ERRORS = [quorvane.QuorvaneError] + list(quorvane._errors.ERROR_CLASSES.values())


@pytest.mark.parametrize("cls", ALL_ERRORS, ids=[c.__name__ for c in ALL_ERRORS])
@pytest.mark.parametrize("detail", ["", "'person 1' exists already"])
def test_errors_survive_pickling_and_copying(cls, detail):
    status = cls.status if cls is not quorvane.QuorvaneError else 99
    error = cls(status, "the status text", "Quorvane_Something", detail)
    error.note = "an attribute set after it was made"
    copies = [pickle.loads(pickle.dumps(error, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)]
    for again in copies + [copy.copy(error), copy.deepcopy(error)]:
        assert type(again) is cls
        assert (again.status, again.text, again.function, again.detail) == (status, "the status text",
                                                                           "Quorvane_Something", detail)
        assert again.note == error.note
        assert str(again) == str(error) and again.args == error.args


def test_library_not_found_survives_pickling():
    error = quorvane.LibraryNotFoundError([("/opt/a/libquorvane.so", "no such file"), ("libquorvane.so.2", "not found")])
    again = pickle.loads(pickle.dumps(error))
    assert type(again) is quorvane.LibraryNotFoundError
    assert again.tried == error.tried and str(again) == str(error)


def _fail_in_worker(kind, folder, record):
    """Runs in another process: a call the library refuses."""
    import quorvane as q

    if kind == "score":
        q.score(b"xx" + record[2:], record)
    else:
        with q.Gallery(folder + "/worker.db", create=True) as g:
            g.add("twice", record)
            g.add("twice", record)


@pytest.mark.parametrize("kind, cls", [("score", quorvane.InvalidParam), ("gallery", quorvane.AlreadyExists)])
def test_an_error_raised_in_another_process_arrives_as_itself(kind, cls, tmp_path, api, synthetic_records):
    if kind == "gallery" and not api.has("GalleryOpen"):
        pytest.skip("the loaded library has no galleries (Windows DLL)")
    record = next(iter(synthetic_records.values()))
    (tmp_path / "here").mkdir()
    (tmp_path / "there").mkdir()
    with pytest.raises(cls) as here:
        _fail_in_worker(kind, str(tmp_path / "here"), record)
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as pool:
        with pytest.raises(cls) as there:
            pool.submit(_fail_in_worker, kind, str(tmp_path / "there"), record).result(timeout=120)
    local, remote = here.value, there.value
    assert (remote.status, remote.text, remote.function) == (local.status, local.text, local.function)
    assert remote.detail.replace("there", "here") == local.detail
    if kind == "gallery":
        assert "twice" in remote.detail

# SPDX-License-Identifier: Apache-2.0
"""Galleries: the round trip, identification as `quorvane identify` and
`quorvane match` rank and score, files the tool made, and errors."""

from __future__ import annotations

import json
import os
import threading

import numpy
import pytest

import quorvane

pytestmark = pytest.mark.skipif(
    not quorvane._library.api().has("GalleryOpen"), reason="the loaded library has no galleries (Windows DLL)")


@pytest.fixture(scope="module")
def entries(synthetic_records):
    """id -> (record, finger): impressions 1 of every finger, 2 of some."""
    chosen = {}
    for name, record in sorted(synthetic_records.items()):
        finger, impression = name.split("_")
        if impression in ("1", "2"):
            chosen[f"person {finger}/{impression}"] = (record, "right index" if impression == "1" else None)
    return chosen


@pytest.fixture
def gallery(tmp_path, entries):
    with quorvane.Gallery(tmp_path / "g.db", create=True) as g:
        for entry_id, (record, finger) in entries.items():
            g.add(entry_id, record, finger=finger)
        yield g


def expected_ranking(entries, probe, top, level=None):
    """The ranking the scores of quorvane.score give: best first, ties by id."""
    scored = [(quorvane.score(quorvane.make_template(record), probe), entry_id, finger)
              for entry_id, (record, finger) in entries.items()]
    threshold = 0 if level is None else quorvane.level_threshold(level)
    ranked = sorted((s for s in scored if s[0] >= threshold), key=lambda s: (-s[0], s[1].encode()))
    return [quorvane.Candidate(entry_id, finger, score) for score, entry_id, finger in ranked[:top]]


def test_round_trip(gallery, entries, tmp_path):
    assert len(gallery) == len(entries)
    assert list(gallery) == sorted(entries)
    assert gallery.items() == [(i, entries[i][1]) for i in sorted(entries)]
    assert "person 1/1" in gallery and "nobody" not in gallery
    gallery.remove("person 1/1")
    assert "person 1/1" not in gallery and len(gallery) == len(entries) - 1
    gallery.add("person 1/1", entries["person 1/1"][0], finger="left thumb")
    gallery.close()
    with quorvane.Gallery(tmp_path / "g.db", read_only=True) as again:
        assert list(again) == sorted(entries)
        assert dict(again.items())["person 1/1"] == "left thumb"


def test_identify_ranks_by_the_scores_of_score(gallery, entries, synthetic_records):
    probes = [r for n, r in sorted(synthetic_records.items()) if n.endswith(("_3", "_4"))]
    assert probes
    for probe in probes:
        for top in (1, 5, len(entries) + 3):
            assert gallery.identify(probe, top=top) == expected_ranking(entries, probe, top)
        for level in (1, 3, 5):
            assert gallery.identify(probe, top=50, level=level) == expected_ranking(entries, probe, 50, level)
        template = quorvane.make_template(probe)
        assert gallery.identify(template) == gallery.identify(probe)
    assert gallery.identify(probes[0], top=0) == []
    # On a fixed number of threads: the same candidates.
    assert gallery.threads == 0
    for threads in (1, 3, 0):
        gallery.threads = threads
        assert gallery.threads == threads
        for probe in probes:
            assert gallery.identify(probe, top=len(entries)) == expected_ranking(entries, probe, len(entries))


def test_identify_an_image(gallery, synthetic_images):
    for name, image in list(synthetic_images.items())[:6]:
        try:
            record = quorvane.extract(image)
        except quorvane.NoFeatures:
            with pytest.raises(quorvane.NoFeatures):
                gallery.identify(image)
            continue
        assert gallery.identify(image, top=4) == gallery.identify(record, top=4)


def test_the_tools_gallery_and_identify_agree(tool, gallery, entries, synthetic_records, tmp_path):
    tool_db = tmp_path / "tool.db"
    tool.run("gallery", "create", tool_db)
    for entry_id, (record, finger) in entries.items():
        path = tmp_path / "entry.rec"
        path.write_bytes(record)
        tool.run("gallery", "add", tool_db, entry_id, path, *(["--finger", finger] if finger else []))
    listed = [line.split("\t")[:2] for line in tool.run("gallery", "list", tool_db).stdout.splitlines()]
    assert [[i, f or "-"] for i, f in gallery.items()] == listed
    with quorvane.Gallery(tool_db, read_only=True) as made_by_tool:
        for name in [n for n in sorted(synthetic_records) if n.endswith("_3")][:4]:
            probe_path = tmp_path / f"{name}.rec"
            probe_path.write_bytes(synthetic_records[name])
            shown = json.loads(tool.run("identify", tool_db, probe_path, "--top", 4, "--json", check=False).stdout)
            expected = [quorvane.Candidate(c["id"], c["finger"], c["score"]) for c in shown]
            assert made_by_tool.identify(synthetic_records[name], top=4) == expected
            assert gallery.identify(synthetic_records[name], top=4) == expected
            for candidate in expected:  # the scores quorvane match prints
                entry = tmp_path / "entry.tpl"
                entry.write_bytes(quorvane.make_template(entries[candidate.id][0]))
                assert tool.score(entry, probe_path) == candidate.score


def test_another_handle_sees_committed_changes(gallery, entries, tmp_path):
    with quorvane.Gallery(tmp_path / "g.db", read_only=True) as reader:
        record = next(iter(entries.values()))[0]
        gallery.add("late", record)
        assert "late" in reader and len(reader) == len(entries) + 1
        assert reader.identify(record, top=1)[0].score == 2047


def test_threads_sharing_one_gallery(gallery, synthetic_records):
    probes = list(synthetic_records.values())[:8]
    serial = [gallery.identify(p, top=3) for p in probes]
    answers = {}

    def worker(k):
        answers[k] = [gallery.identify(p, top=3) for p in probes]

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(answers[k] == serial for k in range(6))


def test_statuses_become_their_exceptions(gallery, entries, tmp_path):
    record = next(iter(entries.values()))[0]
    with pytest.raises(quorvane.AlreadyExists, match="person 1/1"):
        gallery.add("person 1/1", record)
    gallery.add("person 1/1", record, replace=True)
    with pytest.raises(quorvane.NotFound) as raised:
        gallery.remove("nobody")
    assert isinstance(raised.value, LookupError) and raised.value.status == 9
    with pytest.raises(quorvane.NotFound):
        quorvane.Gallery(tmp_path / "missing.db")
    not_a_gallery = tmp_path / "notes.txt"
    not_a_gallery.write_text("not a gallery at all\n" * 100)
    with pytest.raises(quorvane.NotAGallery, match="notes.txt"):
        quorvane.Gallery(not_a_gallery)
    with quorvane.Gallery(tmp_path / "g.db", read_only=True) as reader:
        with pytest.raises(quorvane.ReadOnly):
            reader.add("new", record)
        with pytest.raises(quorvane.ReadOnly):
            reader.remove("person 1/1")
    with pytest.raises(quorvane.InvalidParam):
        gallery.add("bad header", b"xx" + record[2:])
    with pytest.raises(quorvane.InvalidParam):
        gallery.identify(b"xx" + record[2:])
    if os.geteuid() != 0:  # root writes anywhere
        locked = tmp_path / "locked"
        locked.mkdir()
        os.chmod(locked, 0o500)
        with pytest.raises(quorvane.QuorvaneError):
            quorvane.Gallery(locked / "g.db", create=True)


def test_a_closed_gallery(tmp_path, entries):
    g = quorvane.Gallery(tmp_path / "c.db", create=True)
    g.close()
    g.close()
    assert g.closed
    with pytest.raises(ValueError, match="closed"):
        g.threads = 1
    for call in (lambda: len(g), lambda: list(g), lambda: g.add("x", next(iter(entries.values()))[0]),
                 lambda: g.remove("x"), lambda: g.identify(next(iter(entries.values()))[0])):
        with pytest.raises(ValueError, match="closed"):
            call()


RECORD = b"301" + bytes([6]) + bytes(366)  # the sizes are what these cases are about

BAD_ARGUMENTS = [
    ("add", ("",), {"template": RECORD}, ValueError, "id"),
    ("add", ("x" * 256,), {"template": RECORD}, ValueError, "id"),
    ("add", ("é" * 128,), {"template": RECORD}, ValueError, "256"),
    ("add", ("a\nb",), {"template": RECORD}, ValueError, "control"),
    ("add", ("a\0b",), {"template": RECORD}, ValueError, "control"),
    ("add", (b"bytes id",), {"template": RECORD}, TypeError, "id"),
    ("add", (7,), {"template": RECORD}, TypeError, "id"),
    ("add", ("x",), {"template": RECORD[:369]}, ValueError, "369"),
    ("add", ("x",), {"template": None}, TypeError, "template"),
    ("add", ("x",), {"template": RECORD, "finger": ""}, ValueError, "finger"),
    ("add", ("x",), {"template": RECORD, "finger": "f" * 256}, ValueError, "finger"),
    ("add", ("x",), {"template": RECORD, "finger": 3}, TypeError, "finger"),
    ("add", ("x",), {"template": RECORD, "replace": 1}, TypeError, "replace"),
    ("remove", ("",), {}, ValueError, "id"),
    ("remove", (None,), {}, TypeError, "id"),
    ("identify", (RECORD[:100],), {}, ValueError, "probe"),
    ("identify", ("probe",), {}, TypeError, "str"),
    ("identify", (RECORD,), {"top": -1}, ValueError, "top"),
    ("identify", (RECORD,), {"top": 2.0}, TypeError, "top"),
    ("identify", (RECORD,), {"level": 0}, ValueError, "level"),
    ("identify", (RECORD,), {"level": 6}, ValueError, "level"),
    ("identify", (numpy.zeros((200, 152), numpy.int16),), {}, TypeError, "uint8"),
    ("identify", (numpy.zeros((200, 304), numpy.uint8)[:, ::2],), {}, ValueError, "contiguous"),
]


@pytest.mark.parametrize("method, args, kwargs, exception, words", BAD_ARGUMENTS,
                         ids=[f"{m}-{i}" for i, (m, *_) in enumerate(BAD_ARGUMENTS)])
def test_bad_arguments_are_refused_before_any_call(tmp_path, method, args, kwargs, exception, words):
    from test_errors import Recorder

    with quorvane.Gallery(tmp_path / "b.db", create=True) as g:
        real = g._api
        g._api = recorder = Recorder(real)
        try:
            with pytest.raises(exception) as raised:
                getattr(g, method)(*args, **kwargs)
        finally:
            g._api = real
    assert words in str(raised.value)
    assert recorder.calls == []


@pytest.mark.parametrize("value, exception", [(-1, ValueError), (2**31, ValueError), ("2", TypeError),
                                              (1.0, TypeError), (True, TypeError)])
def test_bad_thread_counts_are_refused_before_any_call(tmp_path, value, exception):
    from test_errors import Recorder

    with quorvane.Gallery(tmp_path / "t.db", create=True) as g:
        real = g._api
        g._api = recorder = Recorder(real)
        try:
            with pytest.raises(exception, match="threads"):
                g.threads = value
        finally:
            g._api = real
        assert g.threads == 0
    assert recorder.calls == []


@pytest.mark.parametrize("path, create, read_only, exception", [
    ("", False, False, ValueError), ("a\0b.db", True, False, ValueError), ("x" * 5000, True, False, ValueError),
    ("g.db", True, True, ValueError), (None, False, False, TypeError),
])
def test_bad_paths(path, create, read_only, exception):
    with pytest.raises(exception):
        quorvane.Gallery(path, create=create, read_only=read_only)


def test_listing_and_membership_read_entries_and_search_nothing(gallery, entries):
    from test_errors import Recorder

    real = gallery._api
    gallery._api = recorder = Recorder(real)
    try:
        assert gallery.items() == [(i, entries[i][1]) for i in sorted(entries)]
        assert recorder.calls == ["GalleryCount"] + ["GalleryEntry"] * len(entries)
        recorder.calls.clear()
        assert "person 2/1" in gallery and "nobody" not in gallery
        assert recorder.calls == ["GalleryFind", "GalleryFind"]
        recorder.calls.clear()
        # Not an id any entry can have: answered without a call.
        assert 7 not in gallery and "" not in gallery and "x" * 256 not in gallery and "a\nb" not in gallery
        assert recorder.calls == []
    finally:
        gallery._api = real


def test_a_listing_is_the_gallery_at_one_moment_while_another_handle_writes(gallery, entries, tmp_path):
    """Another handle (its own connection, as another process has) commits
    after the first entry has been read: the listing is the gallery at the
    count, every entry once; the next call sees the change."""
    record = next(iter(entries.values()))[0]
    before = [(i, entries[i][1]) for i in sorted(entries)]
    with quorvane.Gallery(tmp_path / "g.db") as writer:
        real = gallery._api

        class CommitsMidway:
            def __init__(self):
                self.done = False

            def __getattr__(self, name):
                function = getattr(real, name)
                if name != "GalleryEntry":
                    return function

                def entry(*args):
                    status = function(*args)
                    if not self.done:
                        self.done = True
                        for entry_id, _ in before[::2]:
                            writer.remove(entry_id)
                        writer.add("a new one", record)
                        writer.add("zz last", record, finger="left thumb")
                    return status

                return entry

        gallery._api = CommitsMidway()
        try:
            assert gallery.items() == before
        finally:
            gallery._api = real
        after = sorted([e for e in before[1::2]] + [("a new one", None), ("zz last", "left thumb")],
                       key=lambda e: e[0].encode())
        assert gallery.items() == after
        assert list(gallery) == [i for i, _ in after]
        assert before[0][0] not in gallery and "zz last" in gallery

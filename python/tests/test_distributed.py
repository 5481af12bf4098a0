# SPDX-License-Identifier: Apache-2.0
"""quorvane.distributed: a gallery in shards on a Dask cluster of 4 worker
processes gives the answers of one gallery holding every entry; a worker
killed during identify_many costs no candidate; shards that are missing or
damaged, and shards lost for good, are errors naming the shard."""

from __future__ import annotations

import json
import logging
import os
import pathlib
import shutil
import signal
import sqlite3
import subprocess
import sys
import time

import pytest

distributed = pytest.importorskip("distributed", reason="Dask's distributed is not installed (python3-distributed)")

import quorvane  # noqa: E402
from quorvane.distributed import DuplicateId, Shard, ShardedGallery, ShardError, ShardLost  # noqa: E402

from conftest import SOURCE, Tool  # noqa: E402

# The workers cannot import this file: what it sends them goes by value.
import cloudpickle  # noqa: E402

cloudpickle.register_pickle_by_value(sys.modules[__name__])

ENTRIES = 3000
PROBES = 24
TIMEOUT = 180.0  # seconds a step may take on a loaded machine


@pytest.fixture(scope="module")
def data(tmp_path_factory):
    """g.db of 3000 synthetic fingers, the same entries dealt round-robin into
    rr-0..3.db (neighbours in id order in different files), and 24 probes."""
    if not hasattr(quorvane, "Gallery"):
        pytest.skip("this quorvane has no Gallery")
    maker = pathlib.Path(os.environ.get("QUORVANE_MAKE_GALLERY", SOURCE / "build" / "bench" / "quorvane_make_gallery"))
    if not maker.exists():
        pytest.skip(f"the synthetic gallery maker is not built ({maker}; set QUORVANE_MAKE_GALLERY)")
    out = tmp_path_factory.mktemp("galleries")
    subprocess.run(
        [str(maker), "--entries", str(ENTRIES), "--seed", "3", "--whole", str(out / "g.db"),
         "--round-robin", "4", str(out / "rr"), "--probes", str(PROBES), str(out / "probes")],
        check=True, capture_output=True, timeout=300,
    )
    probes = [p.read_bytes() for p in sorted((out / "probes").glob("probe-*.rec"))]
    assert len(probes) == PROBES
    return {"dir": out, "whole": out / "g.db", "rr": [out / f"rr-{k}.db" for k in range(4)], "probes": probes}


@pytest.fixture(scope="module")
def whole(data):
    with quorvane.Gallery(data["whole"], read_only=True) as g:
        yield g


def local_cluster():
    return distributed.LocalCluster(
        n_workers=4, threads_per_worker=2, processes=True, dashboard_address=None,
        silence_logs=logging.CRITICAL, death_timeout=TIMEOUT,
    )


@pytest.fixture(scope="module")
def client():
    """A cluster of 4 worker processes on this machine, for the tests that lose no worker."""
    with local_cluster() as cluster, distributed.Client(cluster, timeout=TIMEOUT) as c:
        c.wait_for_workers(4, timeout=TIMEOUT)
        yield c


@pytest.fixture
def own_client():
    """A cluster of its own, for a test that kills a worker."""
    with local_cluster() as cluster, distributed.Client(cluster, timeout=TIMEOUT) as c:
        c.wait_for_workers(4, timeout=TIMEOUT)
        yield c


def held_plugins(client):
    """Per worker, the ShardedGallery plugins it has."""
    return client.run(lambda dask_worker: sorted(n for n in dask_worker.plugins if n.startswith("quorvane-shards")))


def wait_until(condition, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.05)


def reference(whole, probes, top, level=None):
    return [whole.identify(p, top=top, level=level) for p in probes]


# -- the same answers as one gallery -------------------------------------------

@pytest.fixture(scope="module", params=["round-robin files", "split files", "id ranges of one file"])
def sharded(request, data, client, tmp_path_factory):
    if request.param == "round-robin files":
        # On 2 threads a search (the others on every core).
        gallery = ShardedGallery(client, data["rr"], threads=2, timeout=TIMEOUT)
    elif request.param == "split files":
        folder = tmp_path_factory.mktemp("split")
        written = quorvane.distributed.split(data["whole"], 4, folder)
        gallery = ShardedGallery(client, [path for path, _ in written], timeout=TIMEOUT)
    else:
        gallery = ShardedGallery.from_gallery(client, data["whole"], 3, timeout=TIMEOUT)
    with gallery:
        yield gallery


@pytest.mark.parametrize("top,level", [(1, None), (5, None), (40, None), (5, 3), (3000, 1)])
def test_identify_equals_one_gallery(sharded, whole, data, top, level):
    probes = data["probes"]
    expected = reference(whole, probes, top, level)
    assert [sharded.identify(p, top=top, level=level) for p in probes[:6]] == expected[:6]
    assert sharded.identify_many(probes, top=top, level=level) == expected


def test_answers_hold_equal_scores_from_different_shards(data, whole):
    """The data makes the merge decide ties: equal scores of entries that
    lie in different round-robin files, at the top and further down."""
    shard_of = {}
    for k, path in enumerate(data["rr"]):
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as con:
            shard_of.update((row[0], k) for row in con.execute("SELECT id FROM entries"))
    crossing = 0
    for found in reference(whole, data["probes"], 40):
        for a, b in zip(found, found[1:]):
            crossing += a.score == b.score and shard_of[a.id] != shard_of[b.id]
    assert crossing >= 10
    assert any(f[0].score == f[1].score and f[0].score >= 170 for f in reference(whole, data["probes"], 2))


def test_identify_equals_the_tool(data, sharded):
    tool_path = pathlib.Path(os.environ.get("QUORVANE_TOOL", SOURCE / "build" / "tools" / "quorvane"))
    if not tool_path.exists():
        pytest.skip(f"the tool is not built ({tool_path})")
    tool = Tool(tool_path)
    for k in (0, 1, 2, 6):
        probe = data["dir"] / "probes" / f"probe-{k:03d}.rec"
        printed = json.loads(tool.run("identify", data["whole"], probe, "--top", 8, "--json", check=False).stdout)
        assert [c._asdict() for c in sharded.identify(probe.read_bytes(), top=8)] == printed


def test_length_and_workers(sharded, client):
    assert len(sharded) == ENTRIES
    held = sharded.placement()
    assert sorted(held) == list(range(len(sharded.shards)))
    assert len(set(held.values())) == len(held)  # one shard a worker while there are enough
    assert all(info["entries"] > 0 for info in sharded.info())
    # Each shard stays open where it was placed, opened once, after all the searches.
    name = sharded._name
    on_workers = client.run(lambda dask_worker: sorted(
        (i, h.generation) for i, h in dask_worker.plugins[name].shards.items()))
    generations = {i: g for pairs in on_workers.values() for i, g in pairs}
    assert {i: w for w, pairs in on_workers.items() for i, _ in pairs} == held
    assert sorted(generations.values()) == list(range(1, len(held) + 1)) and sharded.reopened == 0


def test_threads_sharing_one_sharded_gallery(sharded, whole, data):
    from concurrent.futures import ThreadPoolExecutor

    probes = data["probes"]
    expected = reference(whole, probes, 5)
    with ThreadPoolExecutor(6) as pool:
        found = list(pool.map(lambda p: sharded.identify(p), probes))
    assert found == expected


def test_bad_probes_fail_before_any_search(sharded):
    for probe, error in [(b"30" + bytes(100), ValueError), ("a string", TypeError), (b"xx" + bytes(368), ValueError)]:
        with pytest.raises(error):
            sharded.identify(probe)
    with pytest.raises(ValueError):
        sharded.identify(bytes(370), top=-1)
    with pytest.raises(ValueError):
        sharded.identify_many([bytes(370)], level=6)
    assert sharded.identify_many([]) == []


def test_the_same_id_in_two_shards_is_an_error(client, data, tmp_path):
    twin = tmp_path / "twin.db"
    shutil.copy(data["rr"][0], twin)
    with ShardedGallery(client, [data["rr"][0], twin], timeout=TIMEOUT) as gallery:
        with pytest.raises(DuplicateId, match="twin.db"):
            gallery.identify(data["probes"][0])


def test_close_lets_the_workers_drop_their_shards(client, data):
    gallery = ShardedGallery(client, data["rr"][:2], timeout=TIMEOUT)
    name = gallery._name
    assert all(name in names for names in held_plugins(client).values())
    with gallery:
        pass
    assert gallery.closed
    assert not any(name in names for names in held_plugins(client).values())
    with pytest.raises(ValueError, match="closed"):
        gallery.identify(data["probes"][0])
    gallery.close()  # again: nothing happens


def test_no_worker_among_those_given(client, data):
    with pytest.raises(RuntimeError, match="no Dask worker"):
        ShardedGallery(client, data["rr"][:1], workers=["tcp://127.0.0.1:9"], timeout=TIMEOUT)


# -- shards that cannot be opened ---------------------------------------------

def _damaged(kind, data, folder):
    path = folder / f"{kind}.db"
    if kind == "missing":
        return path
    if kind == "empty":
        path.write_bytes(b"")
    elif kind == "random bytes":
        path.write_bytes(bytes((i * 37 + 11) % 256 for i in range(8192)))
    elif kind == "other database":
        with sqlite3.connect(path) as con:
            con.execute("CREATE TABLE t(x)")
    elif kind == "truncated":
        raw = data["whole"].read_bytes()
        path.write_bytes(raw[: len(raw) // 3])
    elif kind == "pages overwritten":
        raw = bytearray(data["rr"][1].read_bytes())
        raw[8192:40960] = bytes(range(256)) * 128
        path.write_bytes(bytes(raw))
    return path


@pytest.mark.parametrize("kind", ["missing", "empty", "random bytes", "other database", "truncated", "pages overwritten"])
def test_a_missing_or_damaged_shard_is_named(client, data, tmp_path, kind):
    bad = _damaged(kind, data, tmp_path)
    before = held_plugins(client)
    with pytest.raises(ShardError) as caught:
        ShardedGallery(client, [data["rr"][0], bad, data["rr"][2]], timeout=TIMEOUT)
    assert caught.value.shard == 1
    assert str(bad) in str(caught.value)
    # Nothing stays held: the shards that did open were let go.
    assert held_plugins(client) == before


def test_a_damaged_range_source_is_named(client, data, tmp_path):
    bad = _damaged("random bytes", data, tmp_path)
    with pytest.raises(quorvane.distributed.GalleryFileError, match="not a gallery"):
        ShardedGallery.from_gallery(client, bad, 2, timeout=TIMEOUT)
    with pytest.raises(ShardError, match="not a gallery") as caught:
        ShardedGallery(client, [Shard(data["whole"], None, "person-5"), Shard(bad, "person-5", None)], timeout=TIMEOUT)
    assert caught.value.shard == 1


# -- losing a worker -------------------------------------------------------------

class KillOnSearch(distributed.WorkerPlugin):
    """Kills its worker's process when a search task starts there, once: the
    worker that held the shard given at setup."""

    name = "kill-on-search"

    def __init__(self, victim: str) -> None:
        self.victim = victim

    def setup(self, worker) -> None:
        self.armed = worker.address == self.victim

    def transition(self, key, start, finish, **kwargs) -> None:
        if self.armed and finish == "executing" and str(key).startswith("quorvane-search-"):
            os.kill(os.getpid(), signal.SIGKILL)


def test_a_worker_killed_during_identify_many_costs_no_candidate(own_client, data, whole):
    probes = data["probes"]
    expected = reference(whole, probes, 10)
    with ShardedGallery(own_client, data["rr"], timeout=TIMEOUT) as gallery:
        victim = gallery.placement()[2]
        own_client.register_worker_plugin(KillOnSearch(victim))
        assert gallery.identify_many(probes, top=10) == expected
        assert gallery.reopened >= 1
        now = gallery.placement()
        assert now[2] != victim and victim not in now.values()
        # The shard stays where it was opened again.
        assert gallery.identify_many(probes[:4], top=10) == expected[:4]
        assert len(gallery) == ENTRIES


def test_a_shard_that_cannot_be_opened_again_is_named(own_client, data, tmp_path):
    copies = []
    for path in data["rr"]:
        copies.append(tmp_path / path.name)
        shutil.copy(path, copies[-1])
    with ShardedGallery(own_client, copies, timeout=TIMEOUT) as gallery:
        victim = gallery.placement()[3]
        os.unlink(copies[3])
        own_client.register_worker_plugin(KillOnSearch(victim))
        with pytest.raises(ShardError) as caught:
            gallery.identify_many(data["probes"], top=5)
        assert caught.value.shard == 3
        assert str(copies[3]) in str(caught.value)


def test_no_worker_left_to_open_a_shard_is_named(own_client, data):
    """Shards placed on one worker that goes: the call says which shard it lost."""
    victim = sorted(own_client.nthreads())[0]
    with ShardedGallery(own_client, data["rr"][:2], workers=[victim], timeout=TIMEOUT) as gallery:
        assert set(gallery.placement().values()) == {victim}
        os.kill(own_client.run(os.getpid, workers=[victim])[victim], signal.SIGKILL)
        wait_until(lambda: victim not in own_client.nthreads())
        with pytest.raises(ShardLost, match=r"shard [01] .*no worker is left"):
            gallery.identify_many(data["probes"][:2])


# -- the command line -------------------------------------------------------------

def run_module(*args, timeout=300):
    return subprocess.run([sys.executable, "-m", "quorvane.distributed", *map(str, args)],
                          capture_output=True, text=True, timeout=timeout)


def test_split_command(data, tmp_path, whole):
    done = run_module("split", data["whole"], "--into", 3, tmp_path / "out")
    assert done.returncode == 0, done.stderr
    lines = [line.split() for line in done.stdout.splitlines()]
    assert [pathlib.Path(p).name for p, _ in lines] == ["g-1-of-3.db", "g-2-of-3.db", "g-3-of-3.db"]
    assert sum(int(n) for _, n in lines) == ENTRIES and max(int(n) for _, n in lines) - min(int(n) for _, n in lines) <= 1
    ids = []
    for path, count in lines:
        with quorvane.Gallery(path, read_only=True) as shard:
            assert len(shard) == int(count)
            ids.append(list(shard))
    assert [i for part in ids for i in part] == list(whole)  # consecutive ranges, in order, none twice
    again = run_module("split", data["whole"], "--into", 3, tmp_path / "out")
    assert again.returncode == 1 and "exists already" in again.stderr
    junk = _damaged("random bytes", data, tmp_path)
    refused = run_module("split", junk, "--into", 2, tmp_path / "junk")
    assert refused.returncode == 1 and "not a gallery" in refused.stderr and not (tmp_path / "junk").exists()
    assert run_module("split", data["whole"], "--into", 0, tmp_path / "zero").returncode == 2


def test_identify_command_prints_what_the_tool_prints(data, client):
    tool_path = pathlib.Path(os.environ.get("QUORVANE_TOOL", SOURCE / "build" / "tools" / "quorvane"))
    if not tool_path.exists():
        pytest.skip(f"the tool is not built ({tool_path})")
    tool = Tool(tool_path)
    address = client.scheduler_info()["address"]
    for k, extra in [(0, ["--json"]), (1, []), (2, ["--top", "3", "--level", "4"])]:
        probe = data["dir"] / "probes" / f"probe-{k:03d}.rec"
        mine = run_module("identify", "--scheduler", address, "--shards", *data["rr"], probe, *extra)
        theirs = tool.run("identify", data["whole"], probe, *extra, check=False)
        assert (mine.returncode, mine.stdout) == (theirs.returncode, theirs.stdout), mine.stderr


def test_identify_command_local_cluster_and_errors(data, tmp_path):
    probe = data["dir"] / "probes" / "probe-000.rec"
    done = run_module("identify", "--scheduler", "local:2", "--shards", *data["rr"][:2], probe, "--top", "2")
    assert done.returncode in (0, 1) and len(done.stdout.splitlines()) == 2, done.stderr
    missing = run_module("identify", "--scheduler", "local:1", "--shards", data["rr"][0], tmp_path / "none.db", probe)
    assert missing.returncode == 1 and "shard 1" in missing.stderr and "none.db" in missing.stderr
    assert run_module("identify", "--scheduler", "local:1", "--shards", probe).returncode == 2
    assert run_module("identify", "--scheduler", "local:x", "--shards", data["rr"][0], probe).returncode == 2
    assert run_module("identify", "--shards", data["rr"][0], probe).returncode == 2
    assert run_module("identify", "--scheduler", "local:1", "--shards", data["rr"][0], probe, "--top", "0").returncode == 2

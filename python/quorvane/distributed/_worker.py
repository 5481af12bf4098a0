# SPDX-License-Identifier: Apache-2.0
"""What runs on the Dask workers: the shards a worker holds, and the tasks
that open, search and drop them.

Each ShardedGallery registers a ShardHost plugin of its own name on every
worker. A shard is opened (read and prepared by the library) by one task on
the worker it is placed on and stays in that worker's ShardHost until the
gallery is closed: unregistering the plugin closes every shard it holds, and
a worker that ends takes its shards with it. Searches are tasks pinned to
the worker that holds the shard; a worker that does not hold it (any more)
says so with ShardNotHeld, and the client opens the shard again.
"""

from __future__ import annotations

import os
import shutil
import tempfile
import threading
import time
from typing import Any, Dict, List, Optional, Sequence, Tuple

from distributed import get_worker
from distributed.diagnostics.plugin import WorkerPlugin

# A candidate as it travels back to the client: (id, finger or None, score).
Hit = Tuple[str, Optional[str], int]


class ShardNotHeld(Exception):
    """The worker does not hold that opening of the shard (it was restarted,
    or the shard was opened again elsewhere)."""


class Shard:
    """Where a shard's entries are: a gallery file, or the entries of one
    with first <= id < end (None: no bound; ids in byte order)."""

    __slots__ = ("path", "first", "end")

    def __init__(self, path: str, first: Optional[str] = None, end: Optional[str] = None) -> None:
        self.path = path
        self.first = first
        self.end = end

    @property
    def whole(self) -> bool:
        return self.first is None and self.end is None

    def __repr__(self) -> str:
        if self.whole:
            return self.path
        return f"{self.path}[{self.first!r}:{self.end!r}]"

    def __reduce__(self) -> Any:
        return (Shard, (self.path, self.first, self.end))

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Shard) and (self.path, self.first, self.end) == (other.path, other.first, other.end)

    def __hash__(self) -> int:
        return hash((self.path, self.first, self.end))


class _Held:
    """One opened shard on a worker."""

    def __init__(self, gallery: Any, generation: int, scratch: Optional[str]) -> None:
        self.gallery = gallery
        self.generation = generation
        self.scratch = scratch  # a folder of this worker's own copy, removed with it
        self.lock = threading.Lock()

    def close(self) -> None:
        with self.lock:
            try:
                self.gallery.close()
            finally:
                if self.scratch:
                    shutil.rmtree(self.scratch, ignore_errors=True)


class ShardHost(WorkerPlugin):
    """The shards of one ShardedGallery that this worker holds."""

    def __init__(self, name: str) -> None:
        self.name = name
        self.shards: Dict[int, _Held] = {}
        self.lock = threading.Lock()

    def setup(self, worker: Any) -> None:
        self.shards = {}
        self.lock = threading.Lock()

    def teardown(self, worker: Any) -> None:
        with self.lock:
            held, self.shards = list(self.shards.values()), {}
        for h in held:
            h.close()

    def put(self, index: int, held: _Held) -> None:
        with self.lock:
            old = self.shards.pop(index, None)
            self.shards[index] = held
        if old is not None:
            old.close()

    def get(self, index: int, generation: int) -> _Held:
        with self.lock:
            held = self.shards.get(index)
        if held is None or held.generation != generation:
            raise ShardNotHeld(f"shard {index} (opening {generation}) is not held here")
        return held

    def drop(self, index: int) -> bool:
        with self.lock:
            held = self.shards.pop(index, None)
        if held is not None:
            held.close()
        return held is not None

    def __getstate__(self) -> Dict[str, Any]:
        return {"name": self.name}

    def __setstate__(self, state: Dict[str, Any]) -> None:
        self.name = state["name"]
        self.shards = {}
        self.lock = threading.Lock()


def _host(name: str) -> ShardHost:
    worker = get_worker()
    host = worker.plugins.get(name)
    if host is None:
        # The gallery was closed, or this worker joined after the plugin went.
        raise ShardNotHeld(f"this worker has no {name}")
    return host


def _open_gallery(path: str, threads: Optional[int]) -> Any:
    import quorvane

    gallery = quorvane.Gallery(path, read_only=True)
    if threads is not None:
        if not isinstance(getattr(type(gallery), "threads", None), property):
            gallery.close()
            raise NotImplementedError("this quorvane.Gallery has no thread count to set")
        gallery.threads = threads
    return gallery


def open_shard(name: str, index: int, generation: int, source: Shard, threads: Optional[int]) -> Dict[str, Any]:
    """Opens shard index on this worker and keeps it; returns what it is."""
    host = _host(name)
    started = time.perf_counter()
    scratch = None
    path = source.path
    try:
        if not source.whole:
            # Entries of an id range: this worker's own gallery file of them.
            from . import _files

            worker = get_worker()
            scratch = tempfile.mkdtemp(prefix=f"quorvane-shard-{index}-", dir=worker.local_directory)
            path = os.path.join(scratch, "shard.db")
            _files.copy_range(source.path, path, source.first, source.end)
        gallery = _open_gallery(path, threads)
        entries = len(gallery)
    except BaseException:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
        raise
    host.put(index, _Held(gallery, generation, scratch))
    return {
        "entries": entries,
        "seconds": time.perf_counter() - started,
        "pid": os.getpid(),
    }


def search_shard(
    name: str, index: int, generation: int, probes: Sequence[Any], top: int, level: Optional[int]
) -> List[List[Hit]]:
    """The best top of the shard for each probe: [(id, finger, score), ...]."""
    held = _host(name).get(index, generation)
    out: List[List[Hit]] = []
    with held.lock:
        for probe in probes:
            found = held.gallery.identify(probe, top=top, level=level)
            out.append([(c.id, c.finger, c.score) for c in found])
    return out


def count_shard(name: str, index: int, generation: int) -> int:
    """The shard's number of entries now."""
    held = _host(name).get(index, generation)
    with held.lock:
        return len(held.gallery)


def drop_shard(name: str, index: int) -> bool:
    """Closes shard index here if this worker holds it."""
    worker = get_worker()
    host = worker.plugins.get(name)
    return host.drop(index) if host is not None else False

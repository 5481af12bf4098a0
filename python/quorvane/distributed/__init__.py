# SPDX-License-Identifier: Apache-2.0
"""Identification over a gallery in shards on a Dask cluster.

    from distributed import Client
    from quorvane.distributed import ShardedGallery

    client = Client("tcp://scheduler:8786")
    with ShardedGallery(client, ["/data/g-1-of-4.db", "/data/g-2-of-4.db",
                                 "/data/g-3-of-4.db", "/data/g-4-of-4.db"]) as gallery:
        best = gallery.identify(probe, top=5)        # [Candidate(id, finger, score), ...]
        many = gallery.identify_many(probes, top=5)  # one list per probe

A shard is a gallery file (one SQLite gallery each, on storage every worker
can read) or the entries of one gallery file in an id range
(``Shard(path, first, end)``; ``ShardedGallery.from_gallery`` cuts a file
into such ranges). Each shard is opened and prepared once, by one worker,
and stays in that worker's memory until the ShardedGallery is closed. A
search sends the probe to every shard; each returns its best ``top`` and the
client merges them, so the answer is that of ``quorvane.Gallery.identify``
on one gallery holding every entry: the same ids, scores and order, equal
scores by id (byte order).

When a worker is lost during a call, its shards are opened again on other
workers and their part of the search is repeated; when that cannot be done
(no worker left, the file gone or damaged, too many losses, the time up) the
call raises a ShardError naming the shard. A ranking never silently misses a
shard.

Workers need this package and the library it loads (``QUORVANE_LIBRARY`` or
an installed SDK). Give each worker as many task threads as shards it may
hold (``--nthreads``), and the searches a fixed thread count (``threads=``)
when several workers share a machine.

``python3 -m quorvane.distributed identify|split ...`` is the command line.
"""

from __future__ import annotations

import os
import threading
import time
import uuid
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

import distributed
from distributed import Client

from . import _files, _worker
from ._files import GalleryFileError, split
from ._worker import ShardNotHeld, Shard

__all__ = [
    "ShardedGallery",
    "Shard",
    "ShardError",
    "ShardLost",
    "ShardTimeout",
    "DuplicateId",
    "GalleryFileError",
    "split",
]

PathLike = Union[str, "os.PathLike[str]"]

# Task states of a call's shards.
_OPENING, _SEARCHING = "opening", "searching"

# Exceptions a task gives when its worker went away under it.
_LOSSES: Tuple[type, ...] = (ShardNotHeld, distributed.scheduler.KilledWorker, OSError, EOFError)
try:
    from distributed.comm.core import CommClosedError

    _LOSSES = _LOSSES + (CommClosedError,)
except ImportError:  # pragma: no cover
    pass


class ShardError(Exception):
    """A shard could not be opened or searched; ``shard`` is its number
    (0-based, in the order given), ``source`` where its entries are (a Shard)."""

    def __init__(self, shard: int, source: Shard, reason: str) -> None:
        super().__init__(f"shard {shard} ({source!r}): {reason}")
        self.shard = shard
        self.source = source
        self.reason = reason

    def __reduce__(self) -> Any:
        return (type(self), (self.shard, self.source, self.reason))


class ShardLost(ShardError):
    """A shard's worker was lost and the shard could not be opened again."""


class ShardTimeout(ShardError):
    """A shard did not answer in time."""


class DuplicateId(ShardError):
    """Two shards hold an entry of the same id: they are not parts of one
    gallery."""


def _candidate_type() -> Any:
    import quorvane

    return quorvane.Candidate


class _Placement:
    __slots__ = ("worker", "generation", "entries", "seconds")

    def __init__(self, worker: str, generation: int) -> None:
        self.worker = worker
        self.generation = generation
        self.entries = 0
        self.seconds = 0.0


class _Job:
    """One shard's part of a call."""

    __slots__ = ("index", "state", "future", "worker", "generation", "losses", "deadline")

    def __init__(self, index: int) -> None:
        self.index = index
        self.deadline: Optional[float] = None
        self.state = ""
        self.future: Any = None
        self.worker = ""
        self.generation = 0
        self.losses = 0


class ShardedGallery:
    """A gallery in shards, each held by one Dask worker.

    ``client``: a ``distributed.Client``. ``shards``: gallery files (paths)
    or ``Shard`` objects. ``threads``: the threads each search of a shard
    computes on (None: the library's choice, every core of its machine).
    ``workers``: the worker addresses to place shards on (None: all).
    ``timeout``: seconds a call may take before ShardTimeout. ``retries``:
    how often one call opens a shard again after losing its worker.
    Opening places the shards round-robin over the workers and waits until
    every one is open; a shard that cannot be opened raises ShardError.
    """

    def __init__(
        self,
        client: Client,
        shards: Iterable[Union[PathLike, Shard]],
        *,
        threads: Optional[int] = None,
        workers: Optional[Sequence[str]] = None,
        timeout: Optional[float] = 600.0,
        retries: int = 3,
    ) -> None:
        self._client = client
        self._sources: List[Shard] = []
        for s in shards:
            if isinstance(s, Shard):
                source = Shard(os.path.abspath(os.fspath(s.path)), s.first, s.end)
            elif isinstance(s, (str, os.PathLike)):
                source = Shard(os.path.abspath(os.fspath(s)))
            else:
                raise TypeError(f"a shard is a path or a Shard, not {type(s).__name__}")
            if source in self._sources:
                raise ValueError(f"shard {source!r} is given twice")
            self._sources.append(source)
        if not self._sources:
            raise ValueError("no shards")
        if threads is not None:
            if isinstance(threads, bool) or not isinstance(threads, int) or threads < 0:
                raise ValueError(f"threads must be an integer of at least 0, not {threads!r}")
            import quorvane

            if not isinstance(getattr(quorvane.Gallery, "threads", None), property):
                raise NotImplementedError("this quorvane.Gallery has no thread count to set (threads=)")
        if timeout is not None and not timeout > 0:
            raise ValueError(f"timeout must be above 0 seconds, not {timeout!r}")
        if isinstance(retries, bool) or not isinstance(retries, int) or retries < 0:
            raise ValueError(f"retries must be an integer of at least 0, not {retries!r}")
        self._threads = threads
        self._timeout = timeout
        self._retries = retries
        self._allowed = list(workers) if workers is not None else None
        self._token = uuid.uuid4().hex[:12]
        self._name = f"quorvane-shards-{self._token}"
        self._lock = threading.RLock()
        self._placements: Dict[int, _Placement] = {}
        self._generations = 0
        self._closed = True
        self.reopened = 0  # shards opened again after a loss, over the object's life

        live = self._live_workers()
        if not live and self._allowed is None:
            client.wait_for_workers(1, timeout=timeout)
            live = self._live_workers()
        if not live:
            raise RuntimeError("no Dask worker to open the shards on" + (" among those given" if workers else ""))
        self._client.register_worker_plugin(_worker.ShardHost(self._name), name=self._name)
        self._closed = False
        try:
            order = sorted(live)
            jobs = []
            for index in range(len(self._sources)):
                job = _Job(index)
                job.worker = order[index % len(order)]
                jobs.append(job)
            self._run(jobs, _OPENING, None)
        except BaseException:
            self.close()
            raise

    @classmethod
    def from_gallery(cls, client: Client, path: PathLike, parts: int, **kwargs: Any) -> "ShardedGallery":
        """One gallery file as parts shards of (nearly) equal counts of
        consecutive ids; each worker reads its range into a file of its own."""
        if isinstance(parts, bool) or not isinstance(parts, int) or parts < 1:
            raise ValueError(f"parts must be an integer of at least 1, not {parts!r}")
        path = os.path.abspath(os.fspath(path))
        ranges = _files.equal_ranges(path, parts)
        return cls(client, [Shard(path, first, end) for first, end in ranges], **kwargs)

    # -- life ---------------------------------------------------------------

    def close(self) -> None:
        """Lets every worker drop its shards. Idempotent."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
            self._placements = {}
        try:
            self._client.unregister_worker_plugin(self._name)
        except Exception:
            # The cluster or the client went first: nothing is held any more.
            pass

    def __enter__(self) -> "ShardedGallery":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._closed

    def __repr__(self) -> str:
        state = "closed" if self._closed else f"{len(self._sources)} shards"
        return f"<quorvane.distributed.ShardedGallery {state}>"

    @property
    def shards(self) -> List[Shard]:
        """Where each shard's entries are, in shard order."""
        return list(self._sources)

    def placement(self) -> Dict[int, str]:
        """The worker that holds each shard now."""
        with self._lock:
            return {i: p.worker for i, p in self._placements.items()}

    def info(self) -> List[Dict[str, Any]]:
        """Per shard: where from, the worker, its entries when opened, the
        seconds its opening took."""
        with self._lock:
            return [
                {
                    "shard": i,
                    "source": self._sources[i],
                    "worker": p.worker,
                    "entries": p.entries,
                    "open_seconds": p.seconds,
                }
                for i, p in sorted(self._placements.items())
            ]

    # -- searches -----------------------------------------------------------

    def identify(self, probe: Any, top: int = 5, level: Optional[int] = None) -> List[Any]:
        """The ``top`` best entries of all shards for probe, best first, equal
        scores by id: what ``quorvane.Gallery.identify`` gives on one gallery
        of every entry. ``probe``: a record or template (370 or 512 bytes) or
        a grey image (a 2-D uint8 array, extracted here once)."""
        return self.identify_many([probe], top=top, level=level)[0]

    def identify_many(self, probes: Iterable[Any], top: int = 5, level: Optional[int] = None) -> List[List[Any]]:
        """identify for each probe, in one round: every shard gets all the
        probes in one task. Returns one list of candidates per probe."""
        from quorvane import _buffers

        top = _buffers.integer(top, "top", 0, _buffers.INT32_MAX)
        if level is not None:
            level = _buffers.integer(level, "level", 1, 5)
        batch = [self._probe_bytes(p) for p in probes]
        if not batch:
            return []
        if top == 0:
            self._check_open()
            return [[] for _ in batch]
        jobs = [_Job(i) for i in range(len(self._sources))]
        answers = self._run(jobs, _SEARCHING, ("search", batch, top, level))
        return self._merge(answers, len(batch), top)

    @staticmethod
    def _probe_bytes(probe: Any) -> bytes:
        import quorvane
        from quorvane import _buffers

        if not isinstance(probe, (bytes, bytearray, str)):
            try:
                image = memoryview(probe).ndim == 2
            except TypeError:
                image = False
            if image:
                return quorvane.extract(probe)
        data = _buffers.feature_bytes(probe, "probe")
        if data[0:2] != b"30" or data[2:3] not in (b"0", b"1"):
            raise ValueError('probe is not a record or template (its first bytes are not "30" and "0" or "1")')
        return data

    def _merge(self, answers: Dict[int, List[List[_worker.Hit]]], probes: int, top: int) -> List[List[Any]]:
        candidate = _candidate_type()
        out = []
        for q in range(probes):
            owner: Dict[str, int] = {}
            hits: List[_worker.Hit] = []
            for shard in sorted(answers):
                for hit in answers[shard][q]:
                    other = owner.setdefault(hit[0], shard)
                    if other != shard:
                        raise DuplicateId(shard, self._sources[shard], f"the id {hit[0]!r} is in shard {other} too")
                    hits.append(hit)
            hits.sort(key=lambda h: (-h[2], h[0].encode("utf-8")))
            out.append([candidate(*h) for h in hits[:top]])
        return out

    def __len__(self) -> int:
        """Entries of all shards (read from each shard now)."""
        jobs = [_Job(i) for i in range(len(self._sources))]
        return sum(self._run(jobs, _SEARCHING, ("count",)).values())

    # -- the rounds -----------------------------------------------------------

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("the sharded gallery is closed")

    def _live_workers(self) -> List[str]:
        live = list(self._client.nthreads())
        if self._allowed is not None:
            live = [w for w in live if w in self._allowed]
        return live

    def _held_entries(self) -> Dict[str, int]:
        load: Dict[str, int] = {}
        for p in self._placements.values():
            load[p.worker] = load.get(p.worker, 0) + max(p.entries, 1)
        return load

    def _submit_open(self, job: _Job) -> None:
        with self._lock:
            self._generations += 1
            job.generation = self._generations
        job.state = _OPENING
        job.future = self._client.submit(
            _worker.open_shard,
            self._name,
            job.index,
            job.generation,
            self._sources[job.index],
            self._threads,
            key=f"quorvane-open-{self._token}-{job.index}-{job.generation}",
            workers=[job.worker],
            allow_other_workers=False,
            pure=False,
            priority=10,
        )

    def _submit_task(self, job: _Job, task: Tuple[Any, ...]) -> None:
        with self._lock:
            placement = self._placements.get(job.index)
        if placement is None:
            # Opened again by another call meanwhile and lost once more.
            self._reassign(job, "its worker was lost")
            return
        job.worker, job.generation, job.state = placement.worker, placement.generation, _SEARCHING
        if task[0] == "search":
            function, args = _worker.search_shard, task[1:]
        else:
            function, args = _worker.count_shard, ()
        job.future = self._client.submit(
            function,
            self._name,
            job.index,
            job.generation,
            *args,
            key=f"quorvane-{task[0]}-{self._token}-{job.index}-{uuid.uuid4().hex[:12]}",
            workers=[job.worker],
            allow_other_workers=False,
            pure=False,
            priority=10,
        )

    def _reassign(self, job: _Job, why: str) -> None:
        """After a loss: opens the job's shard on the least loaded live worker."""
        job.losses += 1
        if job.future is not None:
            job.future.cancel()
            job.future = None
        if job.losses > self._retries:
            raise ShardLost(job.index, self._sources[job.index], f"{why}, {job.losses} times in this call")
        with self._lock:
            placement = self._placements.get(job.index)
            if placement is not None and placement.generation != job.generation and job.state == _SEARCHING:
                # Another call opened it again already: search there.
                job.worker, job.generation = placement.worker, placement.generation
                job.state = ""
                return
            if placement is not None and placement.generation == job.generation:
                del self._placements[job.index]
            load = self._held_entries()
        live = [w for w in self._live_workers() if w != job.worker] or self._live_workers()
        if not live and self._allowed is None:
            try:
                self._client.wait_for_workers(1, timeout=_remaining(job))
            except Exception:
                pass
            live = self._live_workers()
        if not live:
            raise ShardLost(job.index, self._sources[job.index], f"{why}, and no worker is left to open it")
        old = job.worker
        job.worker = min(sorted(live), key=lambda w: load.get(w, 0))
        if old and old != job.worker and old in live:
            # The old worker lives on (it lost the shard): let it drop it.
            self._client.submit(_worker.drop_shard, self._name, job.index, workers=[old], pure=False)
        self.reopened += 1
        self._submit_open(job)

    def _run(self, jobs: List[_Job], start: str, task: Optional[Tuple[Any, ...]]) -> Dict[int, Any]:
        """Runs a call over the shards' jobs: opens (start _OPENING) or runs
        task on each shard (start _SEARCHING), opening shards again on other
        workers after a loss. Returns each shard's answer."""
        self._check_open()
        deadline = None if self._timeout is None else time.monotonic() + self._timeout
        answers: Dict[int, Any] = {}
        pending = {job.index: job for job in jobs}
        try:
            for job in jobs:
                job.deadline = deadline
                if start == _OPENING:
                    self._submit_open(job)
                else:
                    self._submit_task(job, task)
            poll = 0.05
            while pending:
                futures = [j.future for j in pending.values() if j.future is not None]
                try:
                    distributed.wait(futures, timeout=poll)
                    waited_out = False
                except (TimeoutError, distributed.TimeoutError):
                    waited_out = True
                except distributed.CancelledError:
                    waited_out = False
                # The answers of finished tasks in one fetch; the rest one by one.
                finished = [j for j in pending.values() if j.future is not None and j.future.status == "finished"]
                if finished:
                    try:
                        results = self._client.sync(
                            self._client._gather, [j.future for j in finished], callback_timeout=_fetch_timeout(finished[0])
                        )
                    except Exception:
                        results = None
                    if results is not None:
                        for job, result in zip(finished, results):
                            self._take(job, result, answers, pending, task, start)
                for job in list(pending.values()):
                    self._step(job, answers, pending, task, start)
                if not pending:
                    break
                if waited_out:
                    live = set(self._live_workers())
                    for job in list(pending.values()):
                        if job.future is not None and job.future.status == "pending" and job.worker not in live:
                            self._reassign(job, f"worker {job.worker} was lost")
                    poll = min(1.0, poll * 2)
                for job in pending.values():
                    if job.state == "":
                        # Opened again by another call: search where it is now.
                        self._submit_task(job, task)
                if deadline is not None and time.monotonic() > deadline:
                    job = pending[min(pending)]
                    raise ShardTimeout(
                        job.index,
                        self._sources[job.index],
                        f"no answer from worker {job.worker} within {self._timeout:g} s"
                        + (f" ({len(pending)} shards still out)" if len(pending) > 1 else ""),
                    )
        except BaseException:
            for job in pending.values():
                if job.future is not None:
                    job.future.cancel()
            raise
        return answers

    def _step(self, job: _Job, answers: Dict[int, Any], pending: Dict[int, _Job], task: Any, start: str) -> None:
        """Takes a finished task of job further."""
        future = job.future
        if future is None:
            return
        status = future.status
        if status == "pending":
            return
        if status in ("cancelled", "lost"):
            self._reassign(job, f"the task on worker {job.worker} was {status}")
            return
        try:
            result = future.result(timeout=_fetch_timeout(job))
        except _LOSSES as e:
            self._reassign(job, f"worker {job.worker} was lost ({type(e).__name__}: {e})")
            return
        except (TimeoutError, distributed.TimeoutError):
            # Finished, but its answer cannot be fetched: the worker is gone.
            self._reassign(job, f"the answer could not be fetched from worker {job.worker}")
            return
        except Exception as e:
            if job.state == _SEARCHING and _is_probe_error(e):
                raise
            raise ShardError(job.index, self._sources[job.index], _reason(e)) from e
        self._take(job, result, answers, pending, task, start)

    def _take(self, job: _Job, result: Any, answers: Dict[int, Any], pending: Dict[int, _Job], task: Any, start: str) -> None:
        """The answer of job's task: the shard opened, or its part of the call."""
        job.future = None
        if job.state == _OPENING:
            placement = _Placement(job.worker, job.generation)
            placement.entries = result["entries"]
            placement.seconds = result["seconds"]
            with self._lock:
                self._placements[job.index] = placement
            if start == _OPENING:
                answers[job.index] = result
                del pending[job.index]
            else:
                self._submit_task(job, task)
        else:
            answers[job.index] = result
            del pending[job.index]


def _fetch_timeout(job: _Job) -> float:
    """Seconds to fetch a finished task's answer: a worker that does not hand
    it over in that time is taken as lost."""
    left = _remaining(job)
    return max(1.0, min(30.0, left if left is not None else 30.0))


def _remaining(job: _Job) -> Optional[float]:
    if job.deadline is None:
        return None
    return max(0.001, job.deadline - time.monotonic())


def _is_probe_error(e: BaseException) -> bool:
    """An error about the probe or the arguments, the same on every shard."""
    try:
        import quorvane

        if isinstance(e, (quorvane.InvalidParam, quorvane.NoFeatures)):
            return True
    except ImportError:  # pragma: no cover
        pass
    return isinstance(e, (TypeError, ValueError)) and not isinstance(e, GalleryFileError)


def _reason(e: BaseException) -> str:
    text = str(e)
    if type(e) is Exception and text:
        # An exception the worker could not send as itself.
        return text
    return f"{type(e).__name__}: {text}" if text else type(e).__name__

#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""What the Python package adds to the C calls it makes.

    QUORVANE_LIBRARY=build/src/libquorvane.so taskset -c 3 /usr/bin/python3 python/bench/bench_score.py

score: quorvane.score against the bare ctypes call of
Quorvane_ContextScoreTemplates with its arguments made in advance, and that
call on a null context (the library returns at once: what ctypes costs).
The C call takes (bare call - null call); the package's overhead is
(quorvane.score - C call).

score_gallery: quorvane.score_gallery on a numpy array of templates against
the bare ctypes call of Quorvane_ScoreGallery on the same buffer.

threads: scores and extractions a second from 1 and from N Python threads
sharing the module functions. Extraction releases the interpreter lock
during the library call, so threads compute in parallel; score keeps it (a
call of a few microseconds is cheaper than handing the lock around), so its
rate stays about that of one thread.

The records come from the virtual module (synthetic fingers of seeds 1..K).
"""

from __future__ import annotations

import argparse
import ctypes
import os
import pathlib
import sys
import threading
import time
import timeit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import numpy  # noqa: E402

import quorvane  # noqa: E402
from quorvane import _library  # noqa: E402


def images_from_the_virtual_module(fingers: int, impressions: int):
    images = []
    for seed in range(1, fingers + 1):
        with quorvane.Device(virtual_seed=seed) as device:
            images += [device.capture() for _ in range(impressions)]
    return images


def records_of(images):
    records = []
    for image in images:
        try:
            records.append(quorvane.extract(image))
        except quorvane.NoFeatures:
            pass
    return records


def best(timer, number: int, repeat: int) -> float:
    """Seconds per call, the best of repeat runs of number calls."""
    return min(timer.repeat(repeat=repeat, number=number)) / number


def bench_score(records, repeat: int) -> None:
    api = _library.api()
    reference = quorvane.make_template(records[0])
    probe = records[1]
    context = quorvane.Context()
    handle = context._handle
    value = ctypes.c_int32()
    out = ctypes.pointer(value)
    function = api.ContextScoreTemplates
    n = 20000
    null = best(timeit.Timer(lambda: function(None, reference, 512, probe, 370, out)), n, repeat)
    bare = best(timeit.Timer(lambda: function(handle, reference, 512, probe, 370, out)), n // 4, repeat)
    module = best(timeit.Timer(lambda: quorvane.score(reference, probe)), n // 4, repeat)
    method = best(timeit.Timer(lambda: context.score(reference, probe)), n // 4, repeat)
    as_array = numpy.frombuffer(reference, numpy.uint8)
    array_arg = best(timeit.Timer(lambda: quorvane.score(as_array, probe)), n // 4, repeat)
    c_time = bare - null
    print(f"score (score {quorvane.score(reference, probe)}, a 512-byte template against a 370-byte record):")
    print(f"  ctypes call on a null context       {null * 1e6:8.2f} us")
    print(f"  bare ctypes call                    {bare * 1e6:8.2f} us   -> the C call takes {c_time * 1e6:.2f} us")
    print(f"  quorvane.score (bytes)              {module * 1e6:8.2f} us   overhead above the C call "
          f"{(module - c_time) * 1e6:.2f} us")
    print(f"  Context.score (bytes)               {method * 1e6:8.2f} us   overhead {(method - c_time) * 1e6:.2f} us")
    print(f"  quorvane.score (numpy reference)    {array_arg * 1e6:8.2f} us   overhead "
          f"{(array_arg - c_time) * 1e6:.2f} us")
    context.close()


def bench_gallery(records, sizes, threads, repeat: int) -> None:
    api = _library.api()
    templates = [quorvane.make_template(r) for r in records]
    probe = records[-1]
    print(f"score_gallery ({threads} threads; 0 = one per core):")
    for count in sizes:
        rows = numpy.frombuffer(b"".join(templates[i % len(templates)] for i in range(count)),
                                numpy.uint8).reshape(count, 512)
        scores = numpy.empty(count, numpy.int32)
        out = ctypes.cast(scores.ctypes.data, ctypes.POINTER(ctypes.c_int32))
        address = rows.ctypes.data
        number = max(1, 200000 // count)
        bare = best(timeit.Timer(lambda: api.ScoreGallery(probe, 370, address, count, 512, threads, out)),
                    number, repeat)
        wrapped = best(timeit.Timer(lambda: quorvane.score_gallery(probe, rows, threads)), number, repeat)
        as_list = list(rows_to_bytes(rows)) if count <= 100000 else None
        listed = best(timeit.Timer(lambda: quorvane.score_gallery(probe, as_list, threads)), number, repeat) \
            if as_list is not None else float("nan")
        assert quorvane.score_gallery(probe, rows, threads).tolist() == scores.tolist()
        print(f"  {count:8d} entries: Quorvane_ScoreGallery {bare * 1e3:8.3f} ms ({count / bare / 1e6:5.2f} M/s)   "
              f"score_gallery(array) {wrapped * 1e3:8.3f} ms ({wrapped / bare:4.2f}x)   "
              f"score_gallery(list) {listed * 1e3:8.3f} ms")


def rows_to_bytes(rows):
    return (row.tobytes() for row in rows)


def bench_threads(records, images, thread_counts, seconds: float) -> None:
    pairs = [(records[i], records[j]) for i in range(min(8, len(records))) for j in range(len(records))]
    run_threads("quorvane.score", lambda: [quorvane.score(a, b) for a, b in pairs] and len(pairs),
                "scores", thread_counts, seconds)
    run_threads("quorvane.extract", lambda: [quorvane.extract(i) for i in images] and len(images),
                "images", thread_counts, seconds)


def run_threads(name, work, unit, thread_counts, seconds) -> None:
    print(f"threads sharing {name} ({unit} a second, all threads together):")
    for n in thread_counts:
        done = [0] * n
        stop = time.perf_counter() + seconds
        barrier = threading.Barrier(n)

        def worker(k):
            barrier.wait()
            count = 0
            while time.perf_counter() < stop:
                count += work()
            done[k] = count

        start = time.perf_counter()
        threads = [threading.Thread(target=worker, args=(k,)) for k in range(n)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.perf_counter() - start
        print(f"  {n:3d} threads: {sum(done) / elapsed:10.0f} {unit} a second")


def main() -> int:
    parser = argparse.ArgumentParser(description="Python package overhead over the C calls")
    parser.add_argument("--fingers", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--gallery", type=int, nargs="*", default=[1000, 10000, 100000])
    parser.add_argument("--gallery-threads", type=int, default=1)
    parser.add_argument("--threads", type=int, nargs="*", default=[1, 2, 4, 8, 16])
    parser.add_argument("--seconds", type=float, default=1.0)
    args = parser.parse_args()
    print(f"library {quorvane.library_path()}, Python {sys.version.split()[0]}, "
          f"load {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    images = images_from_the_virtual_module(args.fingers, 4)
    records = records_of(images)
    bench_score(records, args.repeat)
    bench_gallery(records, args.gallery, args.gallery_threads, args.repeat)
    if args.threads:
        bench_threads(records, images, args.threads, args.seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: Apache-2.0
"""Many threads sharing the module functions get the answers of one thread."""

from __future__ import annotations

import gc
import itertools
import random
import threading
import weakref

import quorvane

THREADS = 16


def workload(images, records):
    """(kind, arguments) of extraction, scores, decisions and consolidation."""
    work = [("extract", (image,)) for image in images.values()]
    names = sorted(records)[:16]
    work += [("score", (records[a], records[b])) for a, b in itertools.combinations(names, 2)]
    work += [("match", (records[a], records[b], 1 + i % 5)) for i, (a, b) in enumerate(itertools.permutations(names[:8], 2))]
    fingers = sorted({n.split("_")[0] for n in records})
    for finger in fingers:
        trio = [f"{finger}_{i}" for i in (1, 2, 3)]
        if all(n in records for n in trio):
            work.append(("consolidate", tuple(records[n] for n in trio)))
    work.append(("score_gallery", (records[names[0]], [records[n] for n in names], 2)))
    return work


def run(functions, kind, args):
    try:
        return getattr(functions, kind)(*args)
    except quorvane.QuorvaneError as error:
        return ("error", error.status)


def test_sixteen_threads_sharing_the_module_functions_give_the_serial_answers(synthetic_images, synthetic_records):
    work = workload(synthetic_images, synthetic_records)
    serial = [run(quorvane, kind, args) for kind, args in work]
    assert any(isinstance(r, bytes) for r in serial) and any(r is True for r in serial)
    results = [None] * THREADS
    barrier = threading.Barrier(THREADS)
    failures = []

    def worker(index):
        try:
            order = list(range(len(work)))
            random.Random(index).shuffle(order)
            barrier.wait()
            mine = {}
            for _ in range(2):
                for i in order:
                    answer = run(quorvane, *work[i])
                    if i in mine and mine[i] != answer:
                        failures.append((index, i, "differs from this thread's own earlier answer"))
                    mine[i] = answer
            results[index] = [mine[i] for i in range(len(work))]
        except BaseException as error:  # reported by the main thread
            failures.append((index, repr(error)))

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    for index, answers in enumerate(results):
        wrong = [work[i][0] for i, (a, b) in enumerate(zip(answers, serial)) if a != b]
        assert not wrong, f"thread {index}: {len(wrong)} answers differ from the serial ones ({wrong[:5]})"


def test_one_context_shared_by_threads_gives_the_serial_answers(synthetic_records):
    records = [synthetic_records[n] for n in sorted(synthetic_records)[:12]]
    pairs = list(itertools.permutations(range(len(records)), 2))
    serial = [quorvane.score(records[a], records[b]) for a, b in pairs]
    shared = quorvane.Context()
    answers = {}

    def worker(index):
        answers[index] = [shared.score(records[a], records[b]) for a, b in pairs]

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(answers[i] == serial for i in range(8))
    shared.close()


def test_a_thread_s_context_is_freed_when_the_thread_ends(synthetic_records):
    record = next(iter(synthetic_records.values()))
    contexts = []

    def worker():
        quorvane.score(record, record)
        contexts.append(weakref.ref(quorvane._local.context))

    for _ in range(3):
        t = threading.Thread(target=worker)
        t.start()
        t.join()
    gc.collect()
    assert len(contexts) == 3 and all(ref() is None for ref in contexts)

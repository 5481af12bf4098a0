#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Identification over a gallery in shards on a local Dask cluster: queries
and comparisons a second with W workers, against the search in this process.

    build/bench/quorvane_make_gallery --entries 1000000 --whole /tmp/dask-bench/g1m.db --probes 64 /tmp/dask-bench/probes
    QUORVANE_LIBRARY=build/src/libquorvane.so PYTHONPATH=python /usr/bin/python3 python/bench/bench_distributed.py \\
        --gallery /tmp/dask-bench/g1m.db --probes /tmp/dask-bench/probes --workers 1,2,4,8 --threads 1

For each W: the gallery cut into W shards of consecutive ids (made once by
`split` beside the gallery, in splitW/), a LocalCluster of W worker processes
(one task thread each; worker k pinned to cores k*T .. k*T+T-1 after --first-core
when --pin is given; or to the cores of --cores in order), one shard a worker, each search on T threads (--threads).
Figures: the time to open every shard (read, prepare), the latency of one
identify (median and 90th percentile of --queries calls, one after the
other), the rate of identify_many (--batch probes a call, --rounds calls):
queries a second and comparisons a second (queries x entries), and
comparisons per CPU-second of the workers (their processes' CPU time), which
other load on the machine does not lower. "in-process": quorvane.Gallery on
the whole file with T threads, the same calls, no cluster: the engine's
overhead is the difference to W = 1.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import statistics
import sys
import time
from typing import Any, Dict, List, Optional

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import quorvane  # noqa: E402


def load_probes(folder: pathlib.Path, count: int) -> List[bytes]:
    probes = [p.read_bytes() for p in sorted(folder.glob("probe-*.rec"))][:count]
    if not probes:
        sys.exit(f"no probe-*.rec in {folder}")
    return probes


def shards_for(gallery: pathlib.Path, workers: int) -> List[str]:
    if workers == 1:
        return [str(gallery)]
    from quorvane.distributed import _files

    folder = gallery.parent / f"split{workers}"
    names = _files.shard_names(str(gallery), workers, str(folder))
    if not all(os.path.exists(n) for n in names):
        _files.split(str(gallery), workers, str(folder))
    return names


def measure(identify, identify_many, probes: List[bytes], queries: int, batch: int, rounds: int) -> Dict[str, Any]:
    for p in probes[:2]:
        identify(p)
    times = []
    for q in range(queries):
        started = time.perf_counter()
        identify(probes[q % len(probes)])
        times.append(time.perf_counter() - started)
    many = []
    for r in range(rounds):
        chosen = [probes[(r * batch + k) % len(probes)] for k in range(batch)]
        started = time.perf_counter()
        identify_many(chosen)
        many.append(time.perf_counter() - started)
    times.sort()
    return {
        "latency_median_s": statistics.median(times),
        "latency_p90_s": times[min(len(times) - 1, int(0.9 * len(times)))],
        "batch_seconds": statistics.median(many),
        "queries_per_s": batch / statistics.median(many),
    }


def core_list(args) -> List[int]:
    if args.cores:
        return [int(c) for c in args.cores.split(",")]
    return list(range(args.first_core, os.cpu_count() or 1))


def resident(client) -> int:
    """Resident bytes of all worker processes."""
    import psutil

    return sum(client.run(lambda: psutil.Process().memory_info().rss).values())


def cpu_seconds(client) -> float:
    return sum(client.run(time.process_time).values())


def run_cluster(args, workers: int, probes: List[bytes], entries: int) -> Dict[str, Any]:
    import distributed
    import logging

    from quorvane.distributed import ShardedGallery

    shards = shards_for(args.gallery, workers)
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.CRITICAL) as cluster, \
            distributed.Client(cluster) as client:
        client.wait_for_workers(workers)
        if args.pin:
            order = sorted(client.nthreads())
            for k, address in enumerate(order):
                cores = set(core_list(args)[k * args.threads:(k + 1) * args.threads])
                client.run(os.sched_setaffinity, 0, cores, workers=[address])
        before = resident(client)
        started = time.perf_counter()
        with ShardedGallery(client, shards, threads=args.threads, timeout=3600) as gallery:
            opened = time.perf_counter() - started
            slowest = max(i["open_seconds"] for i in gallery.info())
            held = resident(client) - before
            cpu0 = cpu_seconds(client)
            figures = measure(lambda p: gallery.identify(p, top=args.top),
                              lambda ps: gallery.identify_many(ps, top=args.top),
                              probes, args.queries, args.batch, args.rounds)
            cpu = cpu_seconds(client) - cpu0
        comparisons = entries * (args.queries + 2 + args.batch * args.rounds)
    figures.update(
        workers=workers, threads=args.threads, open_s=opened, slowest_shard_open_s=slowest,
        comparisons_per_s=figures["queries_per_s"] * entries,
        comparisons_per_cpu_s=comparisons / cpu if cpu > 0 else float("nan"),
        worker_bytes_per_entry=held / entries,
    )
    return figures


def run_in_process(args, probes: List[bytes], entries: int) -> Dict[str, Any]:
    everywhere = os.sched_getaffinity(0)
    if args.pin:
        os.sched_setaffinity(0, set(core_list(args)[:args.threads]))
    try:
        return _in_process(args, probes, entries)
    finally:
        os.sched_setaffinity(0, everywhere)  # the workers started later inherit it


def _in_process(args, probes: List[bytes], entries: int) -> Dict[str, Any]:
    started = time.perf_counter()
    with quorvane.Gallery(args.gallery, read_only=True) as g:
        opened = time.perf_counter() - started
        g.threads = args.threads
        cpu0 = time.process_time()
        figures = measure(lambda p: g.identify(p, top=args.top),
                          lambda ps: [g.identify(p, top=args.top) for p in ps],
                          probes, args.queries, args.batch, args.rounds)
        cpu = time.process_time() - cpu0
    comparisons = entries * (args.queries + 2 + args.batch * args.rounds)
    figures.update(workers=0, threads=args.threads, open_s=opened, slowest_shard_open_s=opened, worker_bytes_per_entry=float("nan"),
                   comparisons_per_s=figures["queries_per_s"] * entries,
                   comparisons_per_cpu_s=comparisons / cpu if cpu > 0 else float("nan"))
    return figures


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--gallery", type=pathlib.Path, required=True)
    parser.add_argument("--probes", type=pathlib.Path, required=True)
    parser.add_argument("--workers", default="1,2,4,8", help="worker counts, comma-separated (0: in-process only)")
    parser.add_argument("--threads", type=int, default=1, help="threads of each shard's search")
    parser.add_argument("--queries", type=int, default=6)
    parser.add_argument("--batch", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--top", type=int, default=5)
    parser.add_argument("--no-in-process", action="store_true")
    parser.add_argument("--pin", action="store_true", help="pin each worker (and the in-process run) to its own cores")
    parser.add_argument("--first-core", type=int, default=0)
    parser.add_argument("--cores", help="the cores to pin to, in order, comma-separated (instead of --first-core on)")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args(argv)
    probes = load_probes(args.probes, 64)
    with quorvane.Gallery(args.gallery, read_only=True) as g:
        entries = len(g)
    rows = []
    load = os.getloadavg()
    if not args.no_in_process:
        rows.append(("in-process", run_in_process(args, probes, entries)))
    for w in (int(x) for x in args.workers.split(",") if int(x) > 0):
        rows.append((f"{w} workers", run_cluster(args, w, probes, entries)))
    load_after = os.getloadavg()
    if args.json:
        print(json.dumps({"entries": entries, "load_before": load, "load_after": load_after,
                          "rows": [dict(r, name=n) for n, r in rows]}, indent=1))
        return 0
    print(f"{entries} entries, {args.threads} thread(s) a search, load {load[0]:.1f} before, {load_after[0]:.1f} after")
    print(f"{'':>12} {'open s':>7} {'median s':>9} {'p90 s':>7} {'queries/s':>10} {'comparisons/s':>14} "
          f"{'per CPU-s':>10} {'B/entry':>8}")
    for name, r in rows:
        print(f"{name:>12} {r['open_s']:7.2f} {r['latency_median_s']:9.3f} {r['latency_p90_s']:7.3f} "
              f"{r['queries_per_s']:10.2f} {r['comparisons_per_s']:14,.0f} {r['comparisons_per_cpu_s']:10,.0f} "
              f"{r['worker_bytes_per_entry']:8.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: Apache-2.0
"""python3 -m quorvane.distributed: identification over gallery shards on a
Dask cluster, and cutting a gallery into shards.

    python3 -m quorvane.distributed identify --scheduler ADDRESS|local:N --shards G1.db [G2.db ...] PROBE
                                             [--top K] [--level L] [--threads T] [--timeout S] [--json]
    python3 -m quorvane.distributed split G.db --into N OUTDIR

identify prints the best K (5) candidates of all shards as "ID SCORE" lines,
best first, equal scores by id, or with --json an array of objects with id,
finger and score: what `quorvane identify` prints for one gallery holding
every entry. PROBE is a record or template file, or an image (PGM, PNG).
--scheduler is a Dask scheduler's address, or local:N for a cluster of N
worker processes on this machine for this one call. Exit status: 0 when a
candidate reaches the level (3 when none is given), 1 when none does or on
failure, 2 for a usage error.

split writes OUTDIR/STEM-K-of-N.db, K = 1..N: consecutive ids, (nearly) the
same number of entries each, every entry in exactly one file, and prints one
"PATH ENTRIES" line per file. Existing files are not written over.
"""

from __future__ import annotations

import argparse
import json
import sys
from typing import List, Optional, Sequence

ME = "quorvane.distributed"


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # exit 2 with the usage, as the tool does
        self.print_usage(sys.stderr)
        self.exit(2, f"{self.prog}: {message}\n")


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(prog=f"python3 -m {ME}", description="Identification over gallery shards on a Dask cluster.")
    commands = parser.add_subparsers(dest="command", metavar="identify|split", parser_class=_Parser)
    commands.required = True

    ident = commands.add_parser("identify", help="the best candidates of all shards for a probe")
    ident.add_argument("--scheduler", required=True, metavar="ADDRESS|local:N",
                       help="a Dask scheduler's address, or local:N worker processes on this machine")
    ident.add_argument("--shards", required=True, nargs="+", metavar="G.db", help="the gallery files of the shards")
    ident.add_argument("probe", nargs="?", metavar="PROBE", help="a record, template or image file")
    ident.add_argument("--top", type=int, default=5, metavar="K", help="candidates to list (1..100000; 5)")
    ident.add_argument("--level", type=int, choices=range(1, 6), metavar="L",
                       help="only candidates at or above this security level's threshold (1..5)")
    ident.add_argument("--threads", type=int, metavar="T",
                       help="threads of each shard's search (0: every core of its worker's machine)")
    ident.add_argument("--timeout", type=float, default=600.0, metavar="S", help="seconds a step may take (600)")
    ident.add_argument("--json", action="store_true", help="a JSON array of objects with id, finger and score")

    cut = commands.add_parser("split", help="cut a gallery into shards of consecutive ids")
    cut.add_argument("gallery", metavar="G.db")
    cut.add_argument("--into", required=True, type=int, metavar="N", help="the number of shards (1..4096)")
    cut.add_argument("outdir", metavar="OUTDIR")
    return parser


def _error(message: str) -> int:
    print(f"{ME}: {message}", file=sys.stderr)
    return 1


def _read_probe(path: str) -> bytes:
    """A record or template by its size and header; anything else is an image."""
    import quorvane

    with open(path, "rb") as f:
        data = f.read(4 * 1024 * 1024 + 1)
    if len(data) in (quorvane.RECORD_SIZE, quorvane.TEMPLATE_SIZE):
        if data[0:2] != b"30" or data[2:3] not in (b"0", b"1"):
            raise ValueError('not a record or template (its first bytes are not "30" and "0" or "1")')
        return data
    from quorvane.images import decode_image

    return quorvane.extract(decode_image(data, path))


def _cluster(scheduler: str):  # -> (client, cluster or None)
    from distributed import Client, LocalCluster

    if scheduler.startswith("local:"):
        count = scheduler[len("local:"):]
        if not count.isdigit() or not 1 <= int(count) <= 256:
            raise ValueError(f"--scheduler local:N needs N of 1 to 256, not {count!r}")
        cluster = LocalCluster(
            n_workers=int(count), threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=40
        )
        return Client(cluster), cluster
    return Client(scheduler, timeout=30), None


def identify(args: argparse.Namespace) -> int:
    import quorvane

    from . import ShardedGallery, ShardError

    shards: List[str] = list(args.shards)
    probe_path: Optional[str] = args.probe
    if probe_path is None:
        # --shards takes every name after it: the last one is the probe.
        if len(shards) < 2:
            print(f"{ME}: identify needs a PROBE after the shards", file=sys.stderr)
            return 2
        probe_path = shards.pop()
    if not 1 <= args.top <= 100000:
        print(f"{ME}: --top must be 1 to 100000", file=sys.stderr)
        return 2
    if args.threads is not None and args.threads < 0:
        print(f"{ME}: --threads must be 0 or more", file=sys.stderr)
        return 2
    if not args.timeout > 0:
        print(f"{ME}: --timeout must be above 0", file=sys.stderr)
        return 2
    try:
        probe = _read_probe(probe_path)
    except (OSError, ValueError, quorvane.QuorvaneError) as e:
        return _error(f"{probe_path}: {getattr(e, 'strerror', None) or e}")
    try:
        client, cluster = _cluster(args.scheduler)
    except ValueError as e:
        print(f"{ME}: {e}", file=sys.stderr)
        return 2
    except (OSError, TimeoutError) as e:
        return _error(f"no Dask scheduler at {args.scheduler}: {e}")
    try:
        with ShardedGallery(client, shards, threads=args.threads, timeout=args.timeout) as gallery:
            best = gallery.identify(probe, top=args.top, level=args.level)
    except (ShardError, quorvane.QuorvaneError, ValueError, NotImplementedError) as e:
        return _error(str(e))
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    threshold = quorvane.level_threshold(args.level if args.level is not None else 3)
    if args.json:
        # One candidate a line, as the tool prints them.
        lines = [json.dumps({"id": c.id, "finger": c.finger, "score": c.score}, ensure_ascii=False) for c in best]
        print("[\n" + ",\n".join("  " + line for line in lines) + "\n]" if lines else "[]")
    else:
        for c in best:
            print(f"{c.id} {c.score}")
    return 0 if any(c.score >= threshold for c in best) else 1


def split(args: argparse.Namespace) -> int:
    from . import _files

    if not 1 <= args.into <= 4096:
        print(f"{ME}: --into must be 1 to 4096", file=sys.stderr)
        return 2
    try:
        written = _files.split(args.gallery, args.into, args.outdir)
    except (_files.GalleryFileError, OSError) as e:
        return _error(str(e))
    for path, entries in written:
        print(f"{path} {entries}")
    return 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = _parser().parse_args(argv)
    if args.command == "identify":
        return identify(args)
    return split(args)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Evaluates the SDK on a folder of fingerprint images with numpy: FMR and
FNMR at the five security levels, the EER, the lowest FNMR at FMR 1 %,
0.1 % and 0, and a DET curve, by the protocol of `quorvane eval DIR` (the
figures are the same).

    det_curve.py DIR [--mode crop|scale] [--det OUT.csv] [--threads N]

DIR holds images named FINGER_IMPRESSION.png or .pgm (the public FVC sets:
101_1.png .. 110_8.png). The protocol:

  impression pairs  every two impressions, the earlier one (finger, then
                    impression order) as the reference; same finger:
                    genuine, different fingers: impostor.
  enrollment        a template consolidated from impressions 1-3 of each
                    finger, against impressions 4 and later of every finger.

An image without a record, or a finger without a template, scores 0 in every
comparison it takes part in. A comparison matches at a level when its score
is at least the level's threshold. Images larger than 212 x 279 are cropped
to it around the print's foreground (--mode crop), or a 152 : 200 window is
reduced to a 152 x 200 sensor image (--mode scale).
"""

from __future__ import annotations

import argparse
import concurrent.futures
import pathlib
import re
import sys
from typing import Dict, List, Optional, Tuple

import numpy

import quorvane
from quorvane.images import read_image

WORKING = (212, 279)  # width, height of the image path's working image
SENSOR = (152, 200)
BLOCK = 16
MIN_VARIANCE = 64
NAME = re.compile(r"^(\d{1,12})_(\d{1,12})\.(png|pgm)$", re.I)


# ---- the images of a folder ---------------------------------------------

def list_images(folder: pathlib.Path) -> List[Tuple[int, int, pathlib.Path]]:
    """(finger, impression, path) ordered by finger, then impression."""
    images = []
    for path in folder.iterdir():
        m = NAME.match(path.name)
        if m and path.is_file():
            images.append((int(m.group(1)), int(m.group(2)), path))
        elif re.match(r"^\d+_\d+\.tiff?$", path.name, re.I):
            sys.exit(f"{path}: TIFF images are not read by this example (convert them to PNG)")
    if not images:
        sys.exit(f"{folder}: no images named FINGER_IMPRESSION.png (or .pgm)")
    images.sort(key=lambda i: (i[0], i[1], i[2].name))
    for a, b in zip(images, images[1:]):
        if a[:2] == b[:2]:
            sys.exit(f"finger {a[0]} impression {a[1]} is there twice ({a[2].name}, {b[2].name})")
    return images


# ---- fitting large images -----------------------------------------------

def foreground_centre(image: numpy.ndarray) -> Tuple[int, int]:
    """Mean centre of the 16 x 16 blocks whose grey variance is at least a
    quarter of the 90th-percentile block variance and at least 64."""
    height, width = image.shape
    bw, bh = width // BLOCK, height // BLOCK
    if bw <= 0 or bh <= 0:
        return width // 2, height // 2
    blocks = image[: bh * BLOCK, : bw * BLOCK].astype(numpy.int64).reshape(bh, BLOCK, bw, BLOCK)
    n = BLOCK * BLOCK
    sums = blocks.sum(axis=(1, 3))
    squares = (blocks * blocks).sum(axis=(1, 3))
    variance = (n * squares - sums * sums) // (n * n)
    ordered = numpy.sort(variance, axis=None)
    rank = max(1, (ordered.size * 90 + 99) // 100)
    threshold = max(MIN_VARIANCE, int(ordered[rank - 1]) // 4)
    by, bx = numpy.nonzero(variance >= threshold)
    if by.size == 0:
        return width // 2, height // 2
    return (int((bx * BLOCK + BLOCK // 2).sum() // by.size), int((by * BLOCK + BLOCK // 2).sum() // by.size))


def place_window(image: numpy.ndarray, width: int, height: int, cx: int, cy: int) -> Tuple[int, int, int, int]:
    h, w = image.shape
    width, height = min(max(width, 0), w), min(max(height, 0), h)
    x = min(max(cx - width // 2, 0), w - width)
    y = min(max(cy - height // 2, 0), h - height)
    return x, y, width, height


def area_weights(n: int, m: int) -> numpy.ndarray:
    """m x n overlap lengths of an area filter from n pixels to m."""
    weights = numpy.zeros((m, n), dtype=numpy.int64)
    for i in range(m):
        begin, end = i * n, (i + 1) * n
        s = begin // m
        while s * m < end:
            weights[i, s] = min(end, (s + 1) * m) - max(begin, s * m)
            s += 1
    return weights


def fit(image: numpy.ndarray, mode: str) -> numpy.ndarray:
    """The image the SDK is given."""
    h, w = image.shape
    if mode == "crop":
        if w <= WORKING[0] and h <= WORKING[1]:
            return image
        x, y, ww, wh = place_window(image, min(w, WORKING[0]), min(h, WORKING[1]), *foreground_centre(image))
        return numpy.ascontiguousarray(image[y:y + wh, x:x + ww])
    if (w, h) == SENSOR:
        return image
    if w * SENSOR[1] >= h * SENSOR[0]:
        wh, ww = h, min(w, (h * SENSOR[0] + SENSOR[1] // 2) // SENSOR[1])
    else:
        ww, wh = w, min(h, (w * SENSOR[1] + SENSOR[0] // 2) // SENSOR[0])
    x, y, ww, wh = place_window(image, ww, wh, *foreground_centre(image))
    window = image[y:y + wh, x:x + ww].astype(numpy.int64)
    total = ww * wh
    sums = area_weights(wh, SENSOR[1]) @ window @ area_weights(ww, SENSOR[0]).T
    return ((sums + total // 2) // total).astype(numpy.uint8)


def record_of(image: numpy.ndarray) -> Optional[bytes]:
    try:
        return quorvane.extract(image)
    except (quorvane.NoFeatures, quorvane.InvalidParam):
        return None


# ---- scores --------------------------------------------------------------

def rows(entries: List[Optional[bytes]], size: int) -> numpy.ndarray:
    """One row per entry; an absent one is zeros (its header fails: score -1)."""
    table = numpy.zeros((len(entries), size), dtype=numpy.uint8)
    for i, entry in enumerate(entries):
        if entry is not None:
            table[i] = numpy.frombuffer(entry, dtype=numpy.uint8)
    return table


def scores_against(probe: Optional[bytes], references: numpy.ndarray, threads: int) -> numpy.ndarray:
    """Scores of every reference row against probe, 0 where either is absent."""
    if probe is None or len(references) == 0:
        return numpy.zeros(len(references), dtype=numpy.int32)
    if threads == 0 and len(references) < 2000:
        threads = 1  # starting threads costs more than a small gallery takes on one
    return numpy.maximum(quorvane.score_gallery(probe, references, threads), 0)


def impression_pairs(fingers, records, threads):
    table = rows(records, quorvane.RECORD_SIZE)
    genuine, impostor = [], []
    for j in range(1, len(records)):
        scores = scores_against(records[j], table[:j], threads)  # references 0..j-1 against probe j
        same = fingers[:j] == fingers[j]
        genuine.append(scores[same])
        impostor.append(scores[~same])
    return numpy.concatenate(genuine or [[]]), numpy.concatenate(impostor or [[]])


def enrollment(fingers, impressions, records, threads):
    enrolled, templates = [], []
    for finger in sorted(set(fingers.tolist())):
        found = [numpy.nonzero((fingers == finger) & (impressions == k))[0] for k in (1, 2, 3)]
        if any(f.size == 0 for f in found):
            continue  # a finger lacking one of impressions 1-3 is left out
        trio = [records[f[0]] for f in found]
        template = None
        if None not in trio:
            try:
                template = quorvane.consolidate(*trio)
            except quorvane.EnrollFailed:
                pass
        enrolled.append(finger)
        templates.append(template)
    table = rows(templates, quorvane.TEMPLATE_SIZE)
    enrolled = numpy.array(enrolled, dtype=numpy.int64)
    genuine, impostor = [], []
    for p in numpy.nonzero(impressions >= 4)[0]:
        scores = scores_against(records[p], table, threads)
        same = enrolled == fingers[p]
        genuine.append(scores[same])
        impostor.append(scores[~same])
    failed = sum(t is None for t in templates)
    return numpy.concatenate(genuine or [[]]), numpy.concatenate(impostor or [[]]), len(templates), failed


# ---- error rates ---------------------------------------------------------

def rates(genuine: numpy.ndarray, impostor: numpy.ndarray, threshold: int):
    """(false matches, FMR, false non-matches, FNMR) at a threshold."""
    fm = int((impostor >= threshold).sum())
    fnm = int((genuine < threshold).sum())
    fmr = fm / impostor.size if impostor.size else 0.0
    fnmr = fnm / genuine.size if genuine.size else 0.0
    return fm, fmr, fnm, fnmr


def equal_error_rate(genuine: numpy.ndarray, impostor: numpy.ndarray):
    """The FVC rule: t1 the largest threshold with FNMR <= FMR, t2 the smallest
    with FNMR >= FMR; the one of smaller FMR + FNMR gives the interval."""
    lo = int(min(genuine.min(), impostor.min()))
    hi = int(max(genuine.max(), impostor.max())) + 1
    thresholds = numpy.arange(lo, hi + 1)
    g, i = numpy.sort(genuine), numpy.sort(impostor)
    fnmr = numpy.searchsorted(g, thresholds, side="left") / g.size
    fmr = (i.size - numpy.searchsorted(i, thresholds, side="left")) / i.size
    below = numpy.nonzero(fnmr <= fmr)[0]
    above = numpy.nonzero(fnmr >= fmr)[0]
    t1 = int(thresholds[below[-1]]) if below.size else lo
    t2 = int(thresholds[above[0]]) if above.size else hi
    _, fmr1, _, fnmr1 = rates(genuine, impostor, t1)
    _, fmr2, _, fnmr2 = rates(genuine, impostor, t2)
    low, high = (fnmr1, fmr1) if fnmr1 + fmr1 <= fnmr2 + fmr2 else (fmr2, fnmr2)
    return (low + high) / 2, low, high, t1, t2


def lowest_fnmr_at_fmr(genuine: numpy.ndarray, impostor: numpy.ndarray, numerator: int, denominator: int):
    """The operating point of the lowest FNMR whose FMR is at most
    numerator / denominator: at most that share of impostor scores may reach
    the threshold, so it lies one above the next higher impostor score.
    (threshold, FMR, FNMR), or None without genuine or impostor scores."""
    if genuine.size == 0 or impostor.size == 0:
        return None
    ordered = numpy.sort(impostor)
    n = ordered.size
    allowed = n if numerator >= denominator else numerator * n // denominator
    threshold = 0 if allowed >= n else int(ordered[n - 1 - allowed]) + 1
    _, fmr, _, fnmr = rates(genuine, impostor, threshold)
    return threshold, fmr, fnmr


def det_curve(genuine: numpy.ndarray, impostor: numpy.ndarray):
    """(threshold, FMR, FNMR) at every distinct score and one above the highest."""
    thresholds = numpy.unique(numpy.concatenate([genuine, impostor]))
    if thresholds.size:
        thresholds = numpy.append(thresholds, thresholds[-1] + 1)
    return [(int(t), *rates(genuine, impostor, int(t))[1::2]) for t in thresholds]


def percentile(ordered: numpy.ndarray, percent: int) -> int:
    """Nearest rank: the smallest score with at least percent % at or below it."""
    rank = min(max((percent * ordered.size + 99) // 100, 1), ordered.size)
    return int(ordered[rank - 1])


def distribution_line(label: str, scores: numpy.ndarray) -> str:
    if scores.size == 0:
        values = (0, 0.0) + (0,) * 7
    else:
        s = numpy.sort(scores)
        values = (s.size, float(s.mean()), int(s[0]), percentile(s, 5), percentile(s, 25), percentile(s, 50),
                  percentile(s, 75), percentile(s, 95), int(s[-1]))
    return ("  %-8s n %-6d mean %7.1f  min %4d  p5 %4d  p25 %4d  median %4d  p75 %4d  p95 %4d  max %4d"
            % ((label,) + values))


def percent(rate: float, count: int = 1) -> str:
    return f"{100 * rate:.2f}%" if count > 0 else "n/a"


def report(title: str, genuine: numpy.ndarray, impostor: numpy.ndarray) -> List[str]:
    lines = [f"{title}: {genuine.size} genuine, {impostor.size} impostor comparisons",
             "  level  threshold  FMR                    FNMR"]
    for level in range(1, 6):
        t = quorvane.level_threshold(level)
        fm, fmr, fnm, fnmr = rates(genuine, impostor, t)
        lines.append("  %-5d  %-9d  %-7s %-14s %-7s %s" % (
            level, t, percent(fmr, impostor.size), f"({fm}/{impostor.size})", percent(fnmr, genuine.size),
            f"({fnm}/{genuine.size})"))
    if genuine.size and impostor.size:
        eer, low, high, t1, t2 = equal_error_rate(genuine, impostor)
        lines.append(f"  EER {percent(eer)} (between {percent(low)} and {percent(high)}; t1 {t1}, t2 {t2})")
    else:
        lines.append("  EER undefined (no genuine or no impostor comparisons)")
    limits = []
    for name, numerator, denominator in (("FMR100", 1, 100), ("FMR1000", 1, 1000), ("ZeroFMR", 0, 1)):
        point = lowest_fnmr_at_fmr(genuine, impostor, numerator, denominator)
        if point is None:
            limits.append(f"{name} n/a")
        elif numerator == 0:
            limits.append(f"{name} {percent(point[2])} (t {point[0]})")
        else:
            limits.append(f"{name} {percent(point[2])} (t {point[0]}, FMR {percent(point[1])})")
    lines.append("  " + ", ".join(limits))
    lines.append(distribution_line("genuine", genuine))
    lines.append(distribution_line("impostor", impostor))
    return lines


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--mode", choices=("crop", "scale"), default="crop")
    parser.add_argument("--det", type=pathlib.Path, help="write the DET curve (threshold, FMR, FNMR) as CSV")
    parser.add_argument("--threads", type=int, default=0, help="threads (default: one per core)")
    args = parser.parse_args(argv)
    if not args.folder.is_dir():
        parser.error(f"{args.folder}: not a folder")

    images = list_images(args.folder)
    fingers = numpy.array([f for f, _, _ in images], dtype=numpy.int64)
    impressions = numpy.array([i for _, i, _ in images], dtype=numpy.int64)
    fitted = [fit(read_image(path), args.mode) for _, _, path in images]
    # The module functions run in parallel on threads, each with its own context.
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.threads or None) as pool:
        records = list(pool.map(record_of, fitted))
    failed = [p.stem for (_, _, p), r in zip(images, records) if r is None]
    print(f"det_curve {args.folder}")
    print(f"images {len(images)} ({len(set(fingers.tolist()))} fingers), fitted by {args.mode}; "
          f"records {len(images) - len(failed)}, failed {len(failed)}")

    pairs_genuine, pairs_impostor = impression_pairs(fingers, records, args.threads)
    print()
    print("\n".join(report("impression pairs (every two impressions; impostors: all impressions of different "
                           "fingers)", pairs_genuine, pairs_impostor)))
    genuine, impostor, templates, failed_templates = enrollment(fingers, impressions, records, args.threads)
    print()
    lines = report("enrollment (template of impressions 1-3 against impressions 4-8)", genuine, impostor)
    lines.insert(1, f"  templates {templates}, failed to enroll {failed_templates} (their comparisons score 0)")
    print("\n".join(lines))

    if args.det:
        with open(args.det, "w") as f:
            f.write("protocol,threshold,fmr,fnmr\n")
            for name, g, i in (("pairs", pairs_genuine, pairs_impostor), ("enroll", genuine, impostor)):
                for t, fmr, fnmr in det_curve(g, i):
                    f.write(f"{name},{t},{fmr:.6f},{fnmr:.6f}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: Apache-2.0
"""Fixtures of the package's tests.

The environment tells where things are (CTest sets all of them):
  QUORVANE_LIBRARY       the library under test
  QUORVANE_TOOL          build/tools/quorvane, the reference for records, templates and scores
  QUORVANE_SYNTH_TOOL    the synthetic finger generator
  QUORVANE_INCLUDE_DIR   the public headers
  QUORVANE_SOURCE_DIR    the source tree
  QUORVANE_DATASETS      the public fingerprint image sets (optional)
Tests that need something absent are skipped with a message saying what.
"""

from __future__ import annotations

import os
import pathlib
import subprocess
import sys
from typing import Dict, List

import pytest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = pathlib.Path(os.environ.get("QUORVANE_SOURCE_DIR", HERE.parent.parent))
sys.path.insert(0, str(HERE.parent))

import quorvane  # noqa: E402
from quorvane.images import read_image, write_pgm  # noqa: E402


def _path_from(variable: str, fallback: pathlib.Path) -> pathlib.Path:
    value = os.environ.get(variable)
    return pathlib.Path(value) if value else fallback


@pytest.fixture(scope="session")
def api():
    return quorvane._library.api()


@pytest.fixture(scope="session")
def include_dir() -> pathlib.Path:
    path = _path_from("QUORVANE_INCLUDE_DIR", SOURCE / "include")
    if not (path / "quorvane" / "quorvane.h").exists():
        pytest.skip(f"no headers in {path} (set QUORVANE_INCLUDE_DIR)")
    return path


class Tool:
    """The command-line tool, run as a program."""

    def __init__(self, path: pathlib.Path) -> None:
        self.path = path

    def run(self, *args: object, check: bool = True) -> subprocess.CompletedProcess:
        result = subprocess.run(
            [str(self.path), *map(str, args)], capture_output=True, text=True, timeout=120
        )
        if check and result.returncode != 0:
            raise AssertionError(f"quorvane {' '.join(map(str, args))}: exit {result.returncode}: {result.stderr}")
        return result

    def extract(self, image_path: pathlib.Path, out: pathlib.Path) -> subprocess.CompletedProcess:
        return self.run("extract", image_path, "-o", out, check=False)

    def score(self, reference: pathlib.Path, probe: pathlib.Path) -> int:
        return int(self.run("match", reference, probe).stdout.split("\n")[0])


@pytest.fixture(scope="session")
def tool() -> Tool:
    path = _path_from("QUORVANE_TOOL", SOURCE / "build" / "tools" / "quorvane")
    if not path.exists():
        pytest.skip(f"the tool is not built ({path}; set QUORVANE_TOOL)")
    return Tool(path)


@pytest.fixture(scope="session")
def synthetic(tmp_path_factory) -> Dict[str, pathlib.Path]:
    """A set of synthetic sensor images, FINGER_IMPRESSION.pgm: 6 fingers x 5 impressions."""
    synth = _path_from("QUORVANE_SYNTH_TOOL", SOURCE / "build" / "sim" / "synth" / "quorvane_synth_tool")
    if not synth.exists():
        pytest.skip(f"the synthetic finger generator is not built ({synth}; set QUORVANE_SYNTH_TOOL)")
    out = tmp_path_factory.mktemp("synthetic")
    subprocess.run(
        [str(synth), "--out", str(out), "--fingers", "6", "--impressions", "5", "--seed", "7"],
        check=True,
        capture_output=True,
    )
    return {p.stem: p for p in sorted(out.glob("*.pgm"))}


@pytest.fixture(scope="session")
def synthetic_images(synthetic) -> Dict[str, object]:
    return {name: read_image(path) for name, path in synthetic.items()}


@pytest.fixture(scope="session")
def synthetic_records(synthetic_images) -> Dict[str, bytes]:
    """Records of the synthetic images that give one."""
    records = {}
    for name, image in synthetic_images.items():
        try:
            records[name] = quorvane.extract(image)
        except quorvane.NoFeatures:
            pass
    assert len(records) >= 20, "too few synthetic images gave a record"
    return records


@pytest.fixture(scope="session")
def datasets() -> pathlib.Path:
    path = _path_from("QUORVANE_DATASETS", SOURCE.parent / "shared" / "datasets")
    if not path.is_dir() or not any(path.glob("*/101_1.png")):
        pytest.skip(f"no fingerprint datasets in {path} (set QUORVANE_DATASETS; see ../shared/datasets/README.md)")
    return path


def dataset_sets(datasets: pathlib.Path) -> List[pathlib.Path]:
    return sorted(p for p in datasets.iterdir() if (p / "101_1.png").exists())


__all__ = ["Tool", "read_image", "write_pgm", "dataset_sets"]

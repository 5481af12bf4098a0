# SPDX-License-Identifier: Apache-2.0
"""examples/python/det_curve.py prints the figures `quorvane eval` prints."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

from conftest import SOURCE, _path_from

EXAMPLE = SOURCE / "examples" / "python" / "det_curve.py"


def figures(text: str):
    """The protocol lines: error rates at the five levels, EER, FMR limits, distributions."""
    return [line for line in text.split("\n") if line.startswith("  ")]


def run_example(folder, *options):
    if not EXAMPLE.exists():
        pytest.skip(f"no {EXAMPLE}")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, str(EXAMPLE), str(folder), *options], capture_output=True, text=True,
                          env=env, timeout=600)
    assert done.returncode == 0, done.stderr
    return done.stdout


def compare(tool, folder, *options):
    expected = figures(tool.run("eval", folder, *options).stdout)
    got = figures(run_example(folder, *options))
    assert len(expected) == 10 + 11  # per protocol: levels, EER, FMR limits, distributions; enrollment: templates
    assert got == expected


def test_det_curve_gives_the_evaluations_figures_on_synthetic_fingers(tool, tmp_path):
    synth = _path_from("QUORVANE_SYNTH_TOOL", SOURCE / "build" / "sim" / "synth" / "quorvane_synth_tool")
    if not synth.exists():
        pytest.skip(f"the synthetic finger generator is not built ({synth})")
    subprocess.run([str(synth), "--out", str(tmp_path), "--fingers", "10", "--seed", "1"], check=True,
                   capture_output=True)
    compare(tool, tmp_path)
    out = run_example(tmp_path, "--det", str(tmp_path / "det.csv"))
    det = (tmp_path / "det.csv").read_text().split("\n")
    assert det[0] == "protocol,threshold,fmr,fnmr" and det[1].startswith("pairs,") and "enroll," in out + det[-2]


@pytest.mark.parametrize("name, mode", [("fvc2002-db1b", "crop"), ("fvc2002-db1b", "scale"),
                                        ("fvc2004-db1b", "crop")])
def test_det_curve_gives_the_evaluations_figures_on_a_dataset(tool, datasets, name, mode):
    folder = datasets / name
    if not folder.is_dir():
        pytest.skip(f"no {folder}")
    compare(tool, folder, "--mode", mode)

# SPDX-License-Identifier: Apache-2.0
"""pip builds and installs the package offline from the source folder
(Debian's pip and setuptools, no index, no build isolation)."""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import quorvane

SOURCE = pathlib.Path(__file__).resolve().parent.parent  # python/


def pip_available() -> bool:
    done = subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True)
    return done.returncode == 0


@pytest.fixture
def source_copy(tmp_path):
    """The package's source folder, copied (pip builds in place and leaves build files)."""
    if not pip_available():
        pytest.skip(f"no pip for {sys.executable} (Debian package python3-pip)")
    copy = tmp_path / "src"
    copy.mkdir()
    for name in ("pyproject.toml", "README.md"):
        shutil.copy(SOURCE / name, copy / name)
    shutil.copytree(SOURCE / "quorvane", copy / "quorvane",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so*", "*.dll"))
    return copy


def pip_install(source, target):
    done = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
         "--no-cache-dir", "--disable-pip-version-check", "--quiet", "--target", str(target), str(source)],
        capture_output=True, text=True, timeout=300, cwd=source.parent)
    assert done.returncode == 0, done.stdout + done.stderr
    return target / "quorvane"


def run_installed(target, extra_env, code):
    env = {k: v for k, v in os.environ.items() if k not in ("QUORVANE_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(extra_env, PYTHONPATH=str(target), PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-s", "-c", code], env=env, capture_output=True, text=True,
                          cwd=target, timeout=60)


CHECK = """
import quorvane, numpy
print(quorvane.__file__)
print(quorvane.library_path())
print(quorvane.__version__, quorvane.sdk_version())
"""


def test_pip_installs_the_package_offline(source_copy, tmp_path):
    installed = pip_install(source_copy, tmp_path / "target")
    expected = {p.name for p in (SOURCE / "quorvane").glob("*.py")} | {"py.typed"}
    assert expected <= {p.name for p in installed.iterdir()}
    done = run_installed(installed.parent, {"QUORVANE_LIBRARY": quorvane.library_path()}, CHECK)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.split("\n")
    assert pathlib.Path(lines[0]).parent == installed
    assert lines[1] == quorvane.library_path()
    assert lines[2] == f"{quorvane.__version__} {quorvane.sdk_version()}"


def test_a_library_put_into_the_package_folder_is_installed_with_it(source_copy, tmp_path):
    shutil.copy(quorvane.library_path(), source_copy / "quorvane" / "libquorvane.so.2")
    installed = pip_install(source_copy, tmp_path / "target")
    done = run_installed(installed.parent, {}, CHECK)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[1] == str(installed / "libquorvane.so.2")

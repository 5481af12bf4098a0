# SPDX-License-Identifier: Apache-2.0
"""Finding the library: QUORVANE_LIBRARY, then beside the package, then the
system loader; an error that lists every path tried."""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import quorvane

PACKAGE = pathlib.Path(quorvane.__file__).resolve().parent


def run_python(code, env_changes, cwd):
    env = {k: v for k, v in os.environ.items() if k not in ("QUORVANE_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(env_changes)
    return subprocess.run([sys.executable, "-s", "-c", code], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=60)


@pytest.fixture
def bare_package(tmp_path):
    """A copy of the package without a library beside it."""
    target = tmp_path / "site" / "quorvane"
    shutil.copytree(PACKAGE, target, ignore=shutil.ignore_patterns("__pycache__", "*.so*", "*.dll"))
    return target


LOAD = "import quorvane; print(quorvane.library_path()); print(quorvane.sdk_version())"


def test_quorvane_library_names_the_one_library_to_load(bare_package, tmp_path):
    library = quorvane.library_path()
    done = run_python(LOAD, {"PYTHONPATH": str(bare_package.parent), "QUORVANE_LIBRARY": library}, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[0] == library
    missing = str(tmp_path / "nowhere" / "libquorvane.so")
    # Set but wrong: an error naming it, and no other library is tried.
    done = run_python(LOAD, {"PYTHONPATH": str(bare_package.parent), "QUORVANE_LIBRARY": missing,
                             "LD_LIBRARY_PATH": str(pathlib.Path(library).parent)}, tmp_path)
    assert done.returncode != 0
    assert "LibraryNotFoundError" in done.stderr and f"{missing}: no such file" in done.stderr
    assert "system loader" not in done.stderr


def test_without_a_library_every_path_tried_is_listed(bare_package, tmp_path):
    done = run_python(LOAD, {"PYTHONPATH": str(bare_package.parent)}, tmp_path)
    assert done.returncode != 0
    message = done.stderr
    assert "cannot load the Quorvane library; tried:" in message
    assert f"{bare_package / 'libquorvane.so.2'}: no such file" in message
    assert f"{bare_package / 'libquorvane.so'}: no such file" in message
    assert "libquorvane.so.2 (system loader): " in message and "libquorvane.so (system loader): " in message
    assert "QUORVANE_LIBRARY" in message
    # Importing alone needs no library.
    assert run_python("import quorvane", {"PYTHONPATH": str(bare_package.parent)}, tmp_path).returncode == 0


def test_a_library_beside_the_package_comes_before_the_system_loader(bare_package, tmp_path):
    shutil.copy(quorvane.library_path(), bare_package / "libquorvane.so.2")
    done = run_python(LOAD, {"PYTHONPATH": str(bare_package.parent),
                             "LD_LIBRARY_PATH": str(pathlib.Path(quorvane.library_path()).parent)}, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[0] == str(bare_package / "libquorvane.so.2")


def test_the_system_loader_is_asked_last_and_tells_the_file_it_chose(bare_package, tmp_path):
    folder = pathlib.Path(quorvane.library_path()).resolve().parent
    done = run_python(LOAD, {"PYTHONPATH": str(bare_package.parent), "LD_LIBRARY_PATH": str(folder)}, tmp_path)
    assert done.returncode == 0, done.stderr
    assert pathlib.Path(done.stdout.split("\n")[0]).resolve().parent == folder
    assert done.stdout.split("\n")[1] == quorvane.sdk_version()


def test_a_library_that_is_not_quorvane_is_refused(bare_package, tmp_path):
    not_elf = tmp_path / "libquorvane.so"
    not_elf.write_bytes(b"not a library")
    for value, words in ((str(not_elf), str(not_elf)), ("libm.so.6", "not a Quorvane library")):
        done = run_python(LOAD, {"PYTHONPATH": str(bare_package.parent), "QUORVANE_LIBRARY": value}, tmp_path)
        assert done.returncode != 0 and "LibraryNotFoundError" in done.stderr
        assert words in done.stderr, done.stderr

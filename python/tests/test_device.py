# SPDX-License-Identifier: Apache-2.0
"""The module through Device, on the virtual module: capture, information,
and enrollment with its events, against the tool on the same virtual module."""

from __future__ import annotations

import gc

import numpy
import pytest

import quorvane
from conftest import read_image

SEED = 3


def enroll_with_events(seed=SEED, **kwargs):
    events = []
    with quorvane.Device(virtual_seed=seed) as device:
        template = device.enroll(lambda event, payload: events.append((event, payload)), **kwargs)
    return template, events


def test_enrollment_gives_the_tools_template_and_the_events_in_order(tool, tmp_path):
    out = tmp_path / "enrolled.tpl"
    tool.run("enroll", "--device", "virtual", "--seed", SEED, "-o", out)
    template, events = enroll_with_events()
    assert template == out.read_bytes()
    kinds = [event for event, _ in events]
    assert all(isinstance(e, quorvane.Event) for e in kinds)
    # Each attempt: its number, place, the image, lift (not after the last).
    E = quorvane.Event
    attempts = [payload for event, payload in events if event == E.ATTEMPT]
    assert attempts == list(range(1, len(attempts) + 1)) and 3 <= len(attempts) <= 4
    per_attempt = [E.ATTEMPT, E.PLACE_FINGER, E.IMAGE, E.LIFT_FINGER] * len(attempts)
    assert kinds == per_attempt[:-1]
    for event, payload in events:
        if event in (E.PLACE_FINGER, E.LIFT_FINGER):
            assert payload is None
    images = [payload for event, payload in events if event == E.IMAGE]
    assert all(isinstance(i, numpy.ndarray) and i.shape == (200, 152) and i.dtype == numpy.uint8 for i in images)
    assert all(i.flags.writeable and i.flags.c_contiguous for i in images)
    # The images are the impressions enrollment consolidated (when every attempt gave a record).
    if len(images) == 3:
        assert quorvane.consolidate(*(quorvane.extract(i) for i in images)) == template


def test_enrollment_without_a_handler_and_twice_in_a_row():
    with quorvane.Device(virtual_seed=SEED) as device:
        first = device.enroll()
        second = device.enroll(timeout=10)
        assert device.timeout == 5
    assert quorvane.score(first, second) >= quorvane.level_threshold(3)
    # A fresh virtual machine: the same impressions again.
    assert enroll_with_events()[0] == first


def test_the_handler_stays_alive_for_the_whole_enrollment():
    seen = []

    def on_event(event, payload):
        gc.collect()  # nothing the C side calls may be collected meanwhile
        seen.append(event)

    with quorvane.Device(virtual_seed=SEED) as device:
        device.enroll(on_event)
    assert len(seen) >= 11


def test_an_exception_in_the_handler_is_raised_after_enrollment_and_stops_the_calls():
    calls = []

    class Stop(Exception):
        pass

    def on_event(event, payload):
        calls.append(event)
        if event == quorvane.Event.IMAGE:
            raise Stop("from the handler")

    with quorvane.Device(virtual_seed=SEED) as device:
        with pytest.raises(Stop, match="from the handler"):
            device.enroll(on_event)
        assert calls[-1] == quorvane.Event.IMAGE and calls.count(quorvane.Event.IMAGE) == 1
        # The device is still usable, and no handler is left installed.
        assert len(device.enroll()) == 512
        with pytest.raises(KeyboardInterrupt):
            device.enroll(lambda e, p: (_ for _ in ()).throw(KeyboardInterrupt()))


def test_the_device_cannot_be_used_from_inside_the_handler():
    with quorvane.Device(virtual_seed=SEED) as device:
        with pytest.raises(RuntimeError, match="inside on_event"):
            device.enroll(lambda event, payload: device.capture())


def test_captures_are_the_impressions_of_the_seeds_synthetic_finger(tool, tmp_path):
    from conftest import SOURCE, _path_from
    import subprocess

    synth = _path_from("QUORVANE_SYNTH_TOOL", SOURCE / "build" / "sim" / "synth" / "quorvane_synth_tool")
    if not synth.exists():
        pytest.skip(f"the synthetic finger generator is not built ({synth})")
    subprocess.run([str(synth), "--out", str(tmp_path), "--fingers", "1", "--impressions", "3", "--seed", str(SEED)],
                   check=True, capture_output=True)
    with quorvane.Device(virtual_seed=SEED) as device:
        for impression in (1, 2, 3):
            image = device.capture()
            assert image.shape == (200, 152) and image.dtype == numpy.uint8
            assert numpy.array_equal(image, read_image(tmp_path / f"1_{impression}.pgm")), impression
        assert isinstance(device.detect_finger(), bool)
        info = device.info()
    # The information block as the tool shows it from the virtual module.
    text = tool.run("info", "--device", "virtual").stdout
    assert f"information block: {len(info)} bytes" in text
    assert info.startswith(b"Quorvane virtual fingerprint module")
    rows = [" ".join(f"{b:02x}" for b in info[i:i + 16]) for i in range(0, len(info), 16)]
    assert all(row in text for row in rows)


def test_one_device_at_a_time_and_closed_devices():
    device = quorvane.Device(virtual_seed=1)
    with pytest.raises(RuntimeError, match="open already"):
        quorvane.Device(virtual_seed=2)
    device.close()
    assert device.closed
    with pytest.raises(ValueError, match="closed"):
        device.capture()
    device.close()
    with quorvane.Device(virtual_seed=2) as again:
        assert not again.closed


@pytest.mark.parametrize("kwargs, exception", [
    ({"timeout": 0}, ValueError), ({"timeout": 61}, ValueError), ({"timeout": 2.5}, TypeError),
    ({"timeout": "5"}, TypeError), ({"on_event": 5}, TypeError), ({"on_event": "print"}, TypeError),
])
def test_enrollment_arguments_are_checked(kwargs, exception):
    with quorvane.Device(virtual_seed=1) as device:
        with pytest.raises(exception):
            device.enroll(**kwargs)
        with pytest.raises(ValueError):
            device.timeout = 0


def test_quorvane_device_in_the_environment_chooses_the_virtual_module(tool, tmp_path):
    import os
    import subprocess
    import sys

    out = tmp_path / "enrolled.tpl"
    tool.run("enroll", "--device", "virtual", "--seed", SEED, "-o", out)
    code = ("import sys, quorvane\n"
            "with quorvane.Device() as device:\n"
            "    sys.stdout.buffer.write(device.enroll())\n")
    env = dict(os.environ, QUORVANE_DEVICE=f"virtual:{SEED}", PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == out.read_bytes()

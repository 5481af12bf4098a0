# SPDX-License-Identifier: Apache-2.0
"""Records, templates, consolidation and scores are the bytes and numbers the
tool gives: quorvane extract, quorvane template, quorvane match."""

from __future__ import annotations

import ctypes
import itertools
import pathlib
import subprocess

import numpy
import pytest

import quorvane
from conftest import dataset_sets, read_image, write_pgm

# Outcomes of extraction, named alike for the tool and the package.
RECORD, NO_FEATURES, REFUSED = "record", "no features", "refused"


def tool_extract(tool, image_path: pathlib.Path, out: pathlib.Path):
    result = tool.extract(image_path, out)
    if result.returncode == 0:
        return RECORD, out.read_bytes()
    if "no feature record" in result.stderr:
        return NO_FEATURES, None
    return REFUSED, result.stderr


def package_extract(image):
    try:
        return RECORD, quorvane.extract(image)
    except quorvane.NoFeatures:
        return NO_FEATURES, None
    except quorvane.InvalidParam:
        return REFUSED, None


def same_outcome(tool_result, package_result, what):
    assert tool_result[0] == package_result[0], f"{what}: tool {tool_result}, package {package_result[0]}"
    if tool_result[0] == RECORD:
        assert package_result[1] == tool_result[1], f"{what}: records differ"


def test_records_of_synthetic_sensor_images_are_the_tools(tool, synthetic, synthetic_images, tmp_path):
    made = 0
    for name, path in synthetic.items():
        expected = tool_extract(tool, path, tmp_path / f"{name}.rec")
        got = package_extract(synthetic_images[name])
        same_outcome(expected, got, name)
        made += got[0] == RECORD
    assert made >= 20


@pytest.fixture(scope="module")
def large_finger(tmp_path_factory):
    """A synthetic print at the working pitch, tiled to 4100 x 800 pixels."""
    from conftest import SOURCE, _path_from

    synth = _path_from("QUORVANE_SYNTH_TOOL", SOURCE / "build" / "sim" / "synth" / "quorvane_synth_tool")
    if not synth.exists():
        pytest.skip(f"the synthetic finger generator is not built ({synth})")
    out = tmp_path_factory.mktemp("large")
    subprocess.run([str(synth), "--out", str(out), "--fingers", "1", "--impressions", "1", "--seed", "2",
                    "--size", "600x800", "--scale", "1.395"], check=True, capture_output=True)
    image = read_image(out / "1_1.pgm")
    return numpy.tile(image, (1, 7))[:800, :4100]


# Sizes around every limit of the image path: the sensor size and its
# neighbours, the working size, squares up to the largest, 212 wide up to the
# tallest, the public sets' sizes, the smallest and the widest sides.
WIDTHS = [4, 5, 6, 100, 151, 152, 153, 212, 240, 256, 288, 296, 300, 328, 388, 397, 398, 448, 640, 4096, 4097]
HEIGHTS = [4, 5, 199, 200, 201, 279, 300, 320, 364, 374, 384, 397, 398, 451, 452, 480, 560, 588, 589, 751, 752]


def test_every_size_is_accepted_or_refused_as_by_the_tool_with_the_same_record(tool, large_finger, tmp_path):
    outcomes = {RECORD: 0, NO_FEATURES: 0, REFUSED: 0}
    for width, height in itertools.product(WIDTHS, HEIGHTS):
        # The centre of the print, as much of it as the size takes.
        y0 = max(0, (large_finger.shape[0] - height) // 2)
        crop = numpy.ascontiguousarray(large_finger[y0:y0 + height, :width])
        assert crop.shape == (height, width)
        path = tmp_path / f"{width}x{height}.pgm"
        write_pgm(path, crop)
        expected = tool_extract(tool, path, tmp_path / "out.rec")
        got = package_extract(crop)
        same_outcome(expected, got, f"{width} x {height}")
        outcomes[got[0]] += 1
        path.unlink()
    # The table reaches all three outcomes, most sizes make a record.
    assert outcomes[RECORD] > 100 and outcomes[REFUSED] > 50 and outcomes[NO_FEATURES] > 0, outcomes


def test_records_of_dataset_images_are_the_tools(tool, datasets, tmp_path):
    checked = 0
    for folder in dataset_sets(datasets):
        for name in ("101_1", "101_2", "102_5", "105_8", "110_4"):
            path = folder / f"{name}.png"
            if not path.exists():
                continue
            image = read_image(path)
            same_outcome(tool_extract(tool, path, tmp_path / "out.rec"), package_extract(image),
                         f"{folder.name}/{name}")
            # Cropped to the working size, as the evaluation fits large images.
            crop = numpy.ascontiguousarray(image[:279, :212])
            crop_path = tmp_path / "crop.pgm"
            write_pgm(crop_path, crop)
            same_outcome(tool_extract(tool, crop_path, tmp_path / "out.rec"), package_extract(crop),
                         f"{folder.name}/{name} cropped")
            checked += 1
    assert checked >= 12


def test_flat_buffers_and_arrays_give_the_same_record(synthetic_images):
    image = next(iter(synthetic_images.values()))
    height, width = image.shape
    expected = quorvane.extract(image)
    for data in (image.tobytes(), bytearray(image.tobytes()), memoryview(image.tobytes()), image.ravel()):
        assert quorvane.extract(data, width=width, height=height) == expected
    assert quorvane.extract(image, width=width, height=height) == expected
    read_only = numpy.frombuffer(image.tobytes(), numpy.uint8).reshape(height, width)
    assert not read_only.flags.writeable
    assert quorvane.extract(read_only) == expected


def write(path: pathlib.Path, data: bytes) -> pathlib.Path:
    path.write_bytes(data)
    return path


@pytest.fixture(scope="module")
def feature_files(synthetic_records, tmp_path_factory):
    """Records and one-record templates of the synthetic set, as files."""
    folder = tmp_path_factory.mktemp("features")
    return {name: write(folder / f"{name}.rec", record) for name, record in synthetic_records.items()}


def test_templates_are_the_tools(tool, synthetic_records, feature_files, tmp_path):
    for name, record in list(synthetic_records.items())[:10]:
        out = tmp_path / f"{name}.tpl"
        tool.run("template", feature_files[name], "-o", out)
        template = quorvane.make_template(record)
        assert template == out.read_bytes(), name
        assert len(template) == quorvane.TEMPLATE_SIZE and template[:3] == record[:3]
        # A template's record part makes the same template.
        assert quorvane.make_template(template) == template


def test_consolidation_is_the_tools(tool, synthetic_records, feature_files, tmp_path):
    fingers = sorted({name.split("_")[0] for name in synthetic_records})
    made = failed = 0
    for k, finger in enumerate(fingers):
        names = [f"{finger}_{i}" for i in (1, 2, 3)]
        # Also impressions of three fingers: consolidation that fails.
        others = [f"{fingers[(k + j) % len(fingers)]}_{j + 1}" for j in range(3)]
        for trio in (names, others):
            if not all(n in synthetic_records for n in trio):
                continue
            out = tmp_path / "c.tpl"
            result = tool.run("template", *(feature_files[n] for n in trio), "-o", out, check=False)
            records = [synthetic_records[n] for n in trio]
            if result.returncode == 0:
                assert quorvane.consolidate(*records) == out.read_bytes(), trio
                # Templates in, or a mix: their record parts are used.
                templates = [quorvane.make_template(r) for r in records]
                assert quorvane.consolidate(templates[0], records[1], templates[2]) == out.read_bytes()
                made += 1
            else:
                with pytest.raises(quorvane.EnrollFailed):
                    quorvane.consolidate(*records)
                failed += 1
    assert made >= 4 and failed >= 3, (made, failed)


def global_score(api, reference: bytes, probe: bytes) -> int:
    value = ctypes.c_int32()
    assert api.ScoreTemplates(reference, len(reference), probe, len(probe), ctypes.byref(value)) == 0
    return value.value


def test_scores_are_the_tools_and_quorvane_score_templates(api, tool, synthetic_records, feature_files, tmp_path):
    names = sorted(synthetic_records)[:12]
    templates = {n: quorvane.make_template(synthetic_records[n]) for n in names}
    template_files = {n: write(tmp_path / f"{n}.tpl", t) for n, t in templates.items()}
    genuine = 0
    for a, b in itertools.combinations(names, 2):
        s = quorvane.score(synthetic_records[a], synthetic_records[b])
        assert s == tool.score(feature_files[a], feature_files[b]), (a, b)
        assert s == global_score(api, synthetic_records[a], synthetic_records[b])
        genuine += s >= 170
        # Each side a record or a template: the record part is what is scored.
        assert quorvane.score(templates[a], synthetic_records[b]) == tool.score(template_files[a], feature_files[b])
        assert quorvane.score(templates[a], templates[b]) == global_score(api, templates[a], templates[b])
    assert genuine > 0


def test_match_decides_as_quorvane_match_template_at_every_level(api, tool, synthetic_records, feature_files):
    names = sorted(synthetic_records)[:10]
    for a, b in itertools.permutations(names, 2):
        ra, rb = synthetic_records[a], synthetic_records[b]
        s = quorvane.score(ra, rb)
        for level in range(1, 6):
            expected = api.MatchTemplate(ra + bytes(142), rb + bytes(142), level)
            assert expected in (0, 6)
            assert quorvane.match(ra, rb, level) is (expected == 0), (a, b, level, s)
            assert quorvane.match(ra, rb, level) is (s >= quorvane.level_threshold(level))
    # The tool's decision line, for a pair that sits between the levels.
    a, b = names[0], names[1]
    result = tool.run("match", feature_files[a], feature_files[b], "--level", "3").stdout.split("\n")
    assert (result[1] == "match") is quorvane.match(synthetic_records[a], synthetic_records[b])


def test_quality_is_quorvane_get_quality(api, synthetic_records):
    for record in list(synthetic_records.values())[:10]:
        template = quorvane.make_template(record)
        assert quorvane.quality(template) == api.GetQuality(template)
        assert quorvane.quality(record) == api.GetQuality(template)
        assert 0 < quorvane.quality(record) <= 100


def test_score_gallery_gives_the_scores_of_score(synthetic_records):
    names = sorted(synthetic_records)
    records = [synthetic_records[n] for n in names]
    templates = [quorvane.make_template(r) for r in records]
    probe = records[3]
    expected = [quorvane.score(t, probe) for t in templates]
    assert quorvane.score_gallery(probe, templates) == expected
    assert quorvane.score_gallery(probe, records, threads=1) == expected
    mixed = [t if i % 2 else r for i, (r, t) in enumerate(zip(records, templates))]
    assert quorvane.score_gallery(probe, mixed, threads=3) == expected
    rows = numpy.frombuffer(b"".join(templates), numpy.uint8).reshape(len(templates), 512)
    scores = quorvane.score_gallery(probe, rows)
    assert isinstance(scores, numpy.ndarray) and scores.dtype == numpy.int32
    assert scores.tolist() == expected
    # Rows wider than an entry, and an entry whose header fails (-1).
    wide = numpy.zeros((len(records), 400), numpy.uint8)
    wide[:, :370] = numpy.frombuffer(b"".join(records), numpy.uint8).reshape(-1, 370)
    wide[2, 0] = ord("x")
    got = quorvane.score_gallery(templates[0], wide, threads=2).tolist()
    assert got[2] == -1
    assert [g for i, g in enumerate(got) if i != 2] == [quorvane.score(r, templates[0])
                                                         for i, r in enumerate(records) if i != 2]
    assert quorvane.score_gallery(probe, []) == []
    assert quorvane.score_gallery(probe, numpy.zeros((0, 512), numpy.uint8)).shape == (0,)


def test_context_methods_are_the_module_functions(synthetic_images, synthetic_records):
    name, image = next(iter(synthetic_images.items()))
    records = list(synthetic_records.values())
    with quorvane.Context() as context:
        assert context.extract(image) == quorvane.extract(image)
        assert context.make_template(records[0]) == quorvane.make_template(records[0])
        assert context.score(records[0], records[1]) == quorvane.score(records[0], records[1])
        assert context.match(records[0], records[0], 5) is True
        assert context.quality(records[0]) == quorvane.quality(records[0])
        assert context.score_gallery(records[0], records[:4]) == quorvane.score_gallery(records[0], records[:4])
    assert context.closed
    with pytest.raises(ValueError, match="closed"):
        context.score(records[0], records[1])
    context.close()  # twice is harmless

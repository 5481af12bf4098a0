#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Python package from an install into a scratch prefix: with nothing but
# PYTHONPATH pointing at the installed package (no QUORVANE_LIBRARY, no
# LD_LIBRARY_PATH) it loads the library installed beside it, and its
# records, templates, consolidations, scores, rankings and gallery
# identifications are the tool's.
#   installed_check.sh BUILD PYTHON TOOL SYNTH_TOOL PACKAGE_DIR
set -euo pipefail
build=$1 python=$2 tool=$3 synth=$4 package_dir=$5
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
site=$prefix/$package_dir
for f in __init__.py _capi.py images.py; do
  [ -f "$site/quorvane/$f" ] || { echo "not installed: $site/quorvane/$f"; exit 1; }
done

# The tool's answers on synthetic impressions: 4 fingers x 4.
work=$prefix/work
"$synth" --out "$work" --fingers 4 --impressions 4 --seed 5 >/dev/null
: > "$work/tool_scores.txt"
for image in "$work"/*.pgm; do
  name=$(basename "$image" .pgm)
  "$tool" extract "$image" -o "$work/$name.rec" 2>/dev/null || true
done
for finger in 1 2 3 4; do
  if [ -f "$work/${finger}_1.rec" ] && [ -f "$work/${finger}_2.rec" ] && [ -f "$work/${finger}_3.rec" ]; then
    "$tool" template "$work/${finger}_1.rec" "$work/${finger}_2.rec" "$work/${finger}_3.rec" \
      -o "$work/$finger.tpl" 2>/dev/null || true
  fi
done
for template in "$work"/*.tpl; do
  for probe in "$work"/*_4.rec; do
    echo "$(basename "$template" .tpl) $(basename "$probe" .rec) $("$tool" match "$template" "$probe" | head -n 1)" \
      >> "$work/tool_scores.txt"
  done
done
# A gallery of the templates, and what quorvane identify answers for each probe.
"$tool" gallery create "$work/tool.db" >/dev/null
for template in "$work"/*.tpl; do
  finger=$(basename "$template" .tpl)
  "$tool" gallery add "$work/tool.db" "finger $finger" "$template" --finger "impressions 1-3" >/dev/null
done
for probe in "$work"/*_4.rec; do
  "$tool" identify "$work/tool.db" "$probe" --top 3 --json > "$work/$(basename "$probe" .rec).identify.json" || true
done

cd "$prefix"
env -u QUORVANE_LIBRARY -u LD_LIBRARY_PATH PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 "$python" -s -c '
import pathlib, sys
import quorvane
from quorvane.images import read_image
site, work = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
assert pathlib.Path(quorvane.__file__).parent == site / "quorvane", quorvane.__file__
assert pathlib.Path(quorvane.library_path()).parent == site / "quorvane", quorvane.library_path()

records = {}
for image in sorted(work.glob("*.pgm")):
    expected = work / (image.stem + ".rec")
    try:
        records[image.stem] = quorvane.extract(read_image(image))
    except quorvane.NoFeatures:
        assert not expected.exists(), image.name + ": the tool made a record"
        continue
    assert records[image.stem] == expected.read_bytes(), image.name + ": record differs"

templates = {}
for finger in "1234":
    trio = [records.get(f"{finger}_{i}") for i in (1, 2, 3)]
    expected = work / f"{finger}.tpl"
    if None in trio:
        continue
    try:
        templates[finger] = quorvane.consolidate(*trio)
    except quorvane.EnrollFailed:
        assert not expected.exists(), finger + ": the tool consolidated"
        continue
    assert templates[finger] == expected.read_bytes(), finger + ": template differs"
assert len(templates) >= 3, "too few templates"

tool_scores = {}
for line in (work / "tool_scores.txt").read_text().split("\n"):
    if line:
        finger, probe, score = line.split()
        tool_scores[finger, probe] = int(score)
for (finger, probe), score in tool_scores.items():
    assert quorvane.score(templates[finger], records[probe]) == score, (finger, probe)

# Identification: every probe against all templates, best first, as the tool scores them.
fingers = sorted(templates)
identified = 0
for probe in sorted(p for p in records if p.endswith("_4")):
    scores = quorvane.score_gallery(records[probe], [templates[f] for f in fingers])
    assert scores == [tool_scores[f, probe] for f in fingers], probe
    ranked = sorted(zip(scores, fingers), key=lambda c: (-c[0], c[1]))
    identified += ranked[0][1] == probe.split("_")[0] and quorvane.match(templates[ranked[0][1]], records[probe])
assert identified >= 2, "too few probes identified"

# The same through a gallery: made here, and the one the tool made.
import json
with quorvane.Gallery(work / "python.db", create=True) as gallery:
    for finger in fingers:
        gallery.add(f"finger {finger}", templates[finger], finger="impressions 1-3")
    assert list(gallery) == [f"finger {f}" for f in fingers]
    with quorvane.Gallery(work / "tool.db", read_only=True) as tool_gallery:
        assert tool_gallery.items() == gallery.items()
        for probe in sorted(p for p in records if p.endswith("_4")):
            shown = json.loads((work / f"{probe}.identify.json").read_text())
            expected = [quorvane.Candidate(c["id"], c["finger"], c["score"]) for c in shown]
            assert gallery.identify(records[probe], top=3) == expected, probe
            assert tool_gallery.identify(records[probe], top=3) == expected, probe
print(f"installed package: {len(records)} records, {len(templates)} templates, {len(tool_scores)} scores "
      f"and the gallery identifications equal to the tool; {identified} probes identified; "
      f"library {quorvane.library_path()}")
' "$site" "$work"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The extension functions used from outside: installs the library into a
# scratch prefix, builds C programs against the installed headers with
# pkg-config only, and compares what they make with the tool's outputs:
# records (quorvane extract), scores (quorvane match, first line), templates
# (quorvane template, one record and three), the same scores on eight threads
# with eight contexts and by the one-to-many search; then a program that
# knows only the twelve exports enrolls on QUORVANE_DEVICE=virtual:SEED the
# template that quorvane enroll --device virtual --seed SEED writes.
#   install_check_ext.sh BUILD TOOL SYNTH_TOOL TESTS_DIR
set -euo pipefail
build=$1 tool=$2 synth=$3 tests=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# quorvane.pc lies in lib/pkgconfig, lib64/pkgconfig or the multiarch lib/TRIPLET/pkgconfig.
pc=$(find "$prefix" -name quorvane.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "no quorvane.pc installed under $prefix"; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir=$(pkg-config --variable=libdir quorvane)
cc=${CC:-cc}
read -r -a cflags <<< "${CFLAGS:-}"
flags=$(pkg-config --cflags --libs quorvane)
# shellcheck disable=SC2086
"$cc" "${cflags[@]}" -std=c89 -pedantic -Wall -Wextra -Werror -o "$prefix/c89_headers" "$tests/c89_headers.c" $flags
# shellcheck disable=SC2086
"$cc" "${cflags[@]}" -std=c11 -Wall -Wextra -Werror -o "$prefix/ext_caller" "$tests/ext_caller.c" $flags -lpthread
# shellcheck disable=SC2086
"$cc" "${cflags[@]}" -std=c11 -Wall -Wextra -Werror -o "$prefix/c_enroller" "$tests/c_enroller.c" $flags
export LD_LIBRARY_PATH="$libdir"
"$prefix/c89_headers"

work=$prefix/work
mkdir -p "$work"
"$synth" --out "$work" --fingers 2 --impressions 3 --seed 11 >/dev/null
failures=0
same() {  # same FILE_A FILE_B WHAT
  if ! cmp -s "$1" "$2"; then echo "differs: $3"; failures=$((failures + 1)); fi
}
for image in "$work"/*.pgm; do
  name=$(basename "$image" .pgm)
  "$tool" extract "$image" -o "$work/$name.tool.rec"
  "$prefix/ext_caller" extract "$image" "$work/$name.rec"
  same "$work/$name.tool.rec" "$work/$name.rec" "record of $name"
  "$tool" template "$work/$name.rec" -o "$work/$name.tool.tpl"
  "$prefix/ext_caller" template "$work/$name.rec" "$work/$name.tpl"
  same "$work/$name.tool.tpl" "$work/$name.tpl" "template of $name"
done
pairs=0
for a in "$work"/*.rec "$work"/1_1.tpl; do
  for b in "$work"/*.rec "$work"/2_2.tpl; do
    case $a$b in *.tool.rec*|*.tool.rec) continue ;; esac
    want=$("$tool" match "$a" "$b" | head -n 1)
    got=$("$prefix/ext_caller" match "$a" "$b")
    [ "$want" = "$got" ] || { echo "score differs: $a $b: $want (tool) $got"; failures=$((failures + 1)); }
    pairs=$((pairs + 1))
  done
done
for f in 1 2; do
  set +e
  "$tool" template "$work/${f}_1.rec" "$work/${f}_2.rec" "$work/${f}_3.rec" -o "$work/$f.tool.enrolled" 2>/dev/null
  want=$?
  "$prefix/ext_caller" template "$work/${f}_1.rec" "$work/${f}_2.rec" "$work/${f}_3.rec" "$work/$f.enrolled" 2>/dev/null
  got=$?
  set -e
  [ "$want" = "$got" ] || { echo "consolidation of finger $f: tool exit $want, ext_caller exit $got"; failures=$((failures + 1)); }
  [ "$want" != 0 ] || same "$work/$f.tool.enrolled" "$work/$f.enrolled" "consolidated template of finger $f"
done
records=()
for r in "$work"/*.rec; do case $r in *.tool.rec) ;; *) records+=("$r") ;; esac; done
"$prefix/ext_caller" threads "${records[@]}" || failures=$((failures + 1))
echo "compared ${#records[@]} records and templates, $pairs scores and 2 consolidations with the tool"

# The twelve exports alone, on the virtual module chosen by the environment.
QUORVANE_DEVICE=virtual:5 "$prefix/c_enroller" "$work/virtual.tpl"
"$tool" enroll --device virtual --seed 5 -o "$work/virtual.tool.tpl" >/dev/null
same "$work/virtual.tool.tpl" "$work/virtual.tpl" "template enrolled on QUORVANE_DEVICE=virtual:5"
QUORVANE_DEVICE=virtual "$prefix/c_enroller" >/dev/null
if QUORVANE_DEVICE=virtual:x "$prefix/c_enroller" 2>/dev/null; then
  echo "QUORVANE_DEVICE=virtual:x opened a device"; failures=$((failures + 1))
fi
[ "$failures" = 0 ] || { echo "$failures checks failed"; exit 1; }
echo "extension install check passed"

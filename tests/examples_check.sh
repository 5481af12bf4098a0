#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The examples built and run against an installed SDK, as a user builds them:
# installs into a scratch prefix; the C examples through find_package(Quorvane)
# (examples/CMakeLists.txt) and through the pkg-config line in each file's
# head; the C# example compiled with mcs and run with mono on the .so.
#   [TOOLCHAIN=FILE] [LIBRARY_BITS=32] examples_check.sh BUILD EXAMPLES_DIR
set -euo pipefail
build=$1 examples=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# quorvane.pc lies in lib/pkgconfig, lib64/pkgconfig or the multiarch lib/TRIPLET/pkgconfig.
pc=$(find "$prefix" -name quorvane.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "no quorvane.pc installed under $prefix"; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
export LD_LIBRARY_PATH=$(pkg-config --variable=libdir quorvane)

toolchain=()
[ -z "${TOOLCHAIN:-}" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN")
cmake -S "$examples" -B "$prefix/cmake" -DCMAKE_PREFIX_PATH="$prefix" "${toolchain[@]}" >/dev/null
cmake --build "$prefix/cmake" >/dev/null
"$prefix/cmake/enroll_verify/enroll_verify" 2
"$prefix/cmake/identify/identify" 8 5

read -r -a cflags <<< "${CFLAGS:-}"
for e in enroll_verify identify; do
  # shellcheck disable=SC2046
  ${CC:-cc} "${cflags[@]}" -std=c89 -pedantic -Wall -Wextra -Werror "$examples/$e.c" \
    $(pkg-config --cflags --libs quorvane) -o "$prefix/$e"
done
"$prefix/enroll_verify" >/dev/null
"$prefix/identify" >/dev/null

if [ "${LIBRARY_BITS:-64}" != 64 ]; then
  echo "C# example skipped: a ${LIBRARY_BITS}-bit library"
elif command -v mcs >/dev/null && command -v mono >/dev/null; then
  mcs -nologo -warnaserror -out:"$prefix/Program.exe" "$examples/csharp/Program.cs"
  cp "$examples/csharp/Program.exe.config" "$prefix/"
  mono "$prefix/Program.exe" 4
elif [ "${CI:-}" = true ]; then
  echo "mcs and mono are missing (scripts/install-deps test installs them)"; exit 1
else
  echo "C# example skipped: mcs and mono are not installed (scripts/install-deps test)"
fi
echo "examples check passed"

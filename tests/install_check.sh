#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the library into a scratch prefix and builds an outside C program
# against it with pkg-config only, then runs it; then does the same through
# find_package(Quorvane) in a fresh CMake project.
set -euo pipefail
build=$1
caller=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# quorvane.pc lies in lib/pkgconfig, lib64/pkgconfig or the multiarch lib/TRIPLET/pkgconfig.
pc=$(find "$prefix" -name quorvane.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "no quorvane.pc installed under $prefix"; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir=$(pkg-config --variable=libdir quorvane)
${CC:-cc} ${CFLAGS:-} -std=c11 -Wall -Wextra -Werror -o "$prefix/c_caller" "$caller" $(pkg-config --cflags --libs quorvane)
LD_LIBRARY_PATH="$libdir" "$prefix/c_caller"

# The dynamic symbol table defines exactly the functions the installed headers
# declare with QUORVANE_API: no other symbol of any type (functions, data,
# weak objects such as typeinfo and vtables, absolute symbols).
declared=$(cat "$prefix"/include/quorvane/*.h | tr '\n' ' ' |
  grep -oE 'QUORVANE_API[^;(]*[^A-Za-z0-9_]Quorvane_[A-Za-z0-9_]+[[:space:]]*\(' |
  grep -oE 'Quorvane_[A-Za-z0-9_]+' | sort -u)
defined=$(nm -D --defined-only "$libdir/libquorvane.so" | awk '{print $NF}' | sed 's/@.*//' | sort)
if [ -z "$declared" ] || [ "$defined" != "$declared" ]; then
  echo "the shared library's dynamic symbols differ from the header's exports"
  echo "declared:"; printf '  %s\n' $declared
  echo "defined (nm -D --defined-only):"; nm -D --defined-only "$libdir/libquorvane.so" | sed 's/^/  /'
  exit 1
fi

mkdir -p "$prefix/cmake_user"
cat > "$prefix/cmake_user/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.20)
project(user C)
find_package(Quorvane REQUIRED)
add_executable(c_caller $caller)
target_link_libraries(c_caller PRIVATE Quorvane::quorvane)
CM
cmake -S "$prefix/cmake_user" -B "$prefix/cmake_user/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/cmake_user/build" >/dev/null
LD_LIBRARY_PATH="$libdir" "$prefix/cmake_user/build/c_caller"
echo "install check passed"

#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds an outside C program
# against it with pkg-config only, then runs it; then does the same through
# find_package(Quorvane) in a fresh CMake project.
set -euo pipefail
build=$1
caller=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig:${PKG_CONFIG_PATH:-}"
libdir=$(pkg-config --variable=libdir quorvane)
${CC:-cc} ${CFLAGS:-} -std=c11 -Wall -Wextra -Werror -o "$prefix/c_caller" "$caller" $(pkg-config --cflags --libs quorvane)
LD_LIBRARY_PATH="$libdir" "$prefix/c_caller"

# Only the functions the installed headers declare leave the shared library:
# the twelve of quorvane.h and those of quorvane_ext.h.
includedir=$(pkg-config --variable=includedir quorvane)
declared=$(cat "$includedir/quorvane/quorvane.h" "$includedir/quorvane/quorvane_ext.h" |
           grep -o 'QUORVANE_CALL Quorvane_[A-Za-z]*(' | sed 's/QUORVANE_CALL //; s/($//' | sort)
twelve=$(grep -o 'QUORVANE_CALL Quorvane_[A-Za-z]*(' "$includedir/quorvane/quorvane.h" | wc -l)
exports=$(nm -D --defined-only "$libdir/libquorvane.so" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort)
if [ "$twelve" != 12 ] || [ "$exports" != "$declared" ]; then
  echo "unexpected exports:"; diff <(printf '%s\n' "$declared") <(printf '%s\n' "$exports") || true; exit 1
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

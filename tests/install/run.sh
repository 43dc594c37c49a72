#!/usr/bin/env bash
# tests/install/run.sh <build dir> <work dir>
#
# Installs the package from <build dir> into <work dir>/stage and builds the
# consumer program out of tree against it, as a user would: through
# find_package (CMake, GNU dialect, system includes) and through pkg-config
# (plain -I, so that the library's headers are held to -Wshadow too; the
# documented system-include variable; g++ and, if present, clang++), each
# with -Wall -Wextra -Wshadow -Werror. Every program runs without
# LD_LIBRARY_PATH: the CMake build through its build-tree run path, the
# pkg-config builds through the documented run-path variable. A compiler in
# C++17 mode must stop with the headers' one clear error.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "installed package: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
stage=$work/stage
cmake --install "$build" --prefix "$stage" >/dev/null

# Only the library's own directory lands on a user's include path.
[ "$(ls "$stage/include")" = quon ] || fail "include/ holds more than quon/: $(ls "$stage/include")"
[ -e "$stage/include/quon/quon.hpp" ] || fail "no include/quon/quon.hpp"

unset LD_LIBRARY_PATH
cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/quon_consumer"

pc=$(dirname "$(find "$stage" -name quon.pc | head -n 1)")
export PKG_CONFIG_PATH=$pc
cflags=$(pkg-config --cflags quon)
case " $cflags " in *" -std="*) fail "Cflags force a language standard: $cflags" ;; esac
isystem=$(pkg-config --variable=cflags_isystem quon)
libs="$(pkg-config --libs quon) $(pkg-config --variable=libs_rpath quon)"
warnings="-Wall -Wextra -Wshadow -Werror"

compilers=(g++)
if command -v clang++ >/dev/null; then compilers+=(clang++); fi
for cxx in "${compilers[@]}"; do
  # shellcheck disable=SC2086  # the flags are lists
  "$cxx" -std=c++20 $warnings "$here/consumer.cpp" $cflags $libs -o "$work/pc_$cxx"
  "$work/pc_$cxx"
  # shellcheck disable=SC2086
  "$cxx" -std=gnu++20 $warnings "$here/consumer.cpp" $isystem $libs -o "$work/pc_isystem_$cxx"
  "$work/pc_isystem_$cxx"
  # shellcheck disable=SC2086
  if "$cxx" -std=c++17 -fsyntax-only "$here/consumer.cpp" $cflags 2>"$work/cxx17_$cxx.log"; then
    fail "$cxx -std=c++17 compiled the headers"
  fi
  grep -m 1 'error' "$work/cxx17_$cxx.log" | grep -q 'need C++20 or later' ||
    fail "$cxx -std=c++17: the first error does not name the requirement: $(grep -m 1 error "$work/cxx17_$cxx.log")"
done
echo "installed package: find_package and pkg-config consumers built and ran (${compilers[*]})"

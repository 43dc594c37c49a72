#!/usr/bin/env bash
# Builds the library and runs the demo program. The build uses at most
# QUON_JOBS parallel jobs (default: the number of processors, at most 8), so
# that a shared or small machine is not swamped.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=${QUON_JOBS:-$(nproc)}
if [ -z "${QUON_JOBS:-}" ] && [ "$jobs" -gt 8 ]; then jobs=8; fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUON_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target quon_demo -j "$jobs"
build/release/examples/quon_demo

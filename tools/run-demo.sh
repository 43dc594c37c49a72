#!/usr/bin/env bash
# Builds the library and runs the demo program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUON_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target quon_demo
build/release/examples/quon_demo

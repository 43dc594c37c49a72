#!/usr/bin/env bash
# Builds the library and runs every test: the plain build (which also builds
# the benchmarks, so they keep compiling), the sanitizer build, the layer and
# export checks, the generated-table checks, and a program built out of tree
# against the installed package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
phase() { echo "== $1 (at ${SECONDS}s)"; }

tools/install-deps.sh
tools/check-layers.sh

phase "plain build"
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUON_BUILD_BENCH=ON >/dev/null
cmake --build build/plain -j "$jobs"
tools/check-exports.sh build/plain/libquon.so
(cd build/plain && ctest -j "$jobs" --output-on-failure --timeout 300)

phase "sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUON_SANITIZE=ON -DQUON_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 ctest -j "$jobs" --output-on-failure --timeout 600)

phase "thread sanitizer build"
# The synchronisation, thread, thread-local and shared-handle tests under
# ThreadSanitizer. Death tests fork, which the sanitizer does not support in
# a threaded process, so only the suites without them run here.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUON_TSAN=ON -DQUON_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target quon_tests
tsan_suites='Barrier|Condvar|CondvarTimedWait|HeldReadLocks|MovableMutex|Mutex|MutexInit|PanicCount|ReentrantMutex|RwLock|Shared|StaticKey|StaticMutex|ThreadLocal|PlatformKey|FaultSeam|Vars|BlockingToken|NativeThread|Once|Parker|Sleep|Spawn|ThreadId|ThreadInfo|WaitQueue|StdioPrint|StdioRaw|StdioDebug|StdioProbe|Tcp|FsDir|FsRemove|FsCopy|FsCopyWeak|HashKeys|RandomState|PanicCatch'
# Single cases from suites that also hold death tests.
tsan_cases='FsOps\.ConcurrentCreatorsOfOneTreeAllSucceed|Process\.|Process/BothPaths\.|RtStartup\.'
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 atexit_sleep_ms=0" ctest -j "$jobs" --output-on-failure --timeout 300 -R "^(($tsan_suites)Test\\.|$tsan_cases)")

phase "clang build"
if command -v clang++ >/dev/null; then
  cmake -S . -B build/clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUON_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build build/clang -j "$jobs"
  (cd build/clang && ctest -j "$jobs" --output-on-failure --timeout 300)
else
  echo "clang++ not found; clang build skipped"
fi

phase "installed package"
tests/install/run.sh build/plain build/consumer

phase "generated tables"
for check in tools/*/check_tables.sh; do
  [ -e "$check" ] && bash "$check"
done

echo "all checks passed in ${SECONDS}s"

#!/usr/bin/env bash
# Installs what building, testing and benchmarking the library needs on a
# Debian 12 machine, even a minimal one without a compiler. Runs apt-get
# directly as root, through sudo otherwise; does nothing when all is present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git python3 ca-certificates binutils
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev libdouble-conversion-dev libfast-float-dev libutfcpp-dev
  libsimdjson-dev libicu-dev pdqsort-dev libabsl-dev
  libdragonbox-dev
)
# Hashing: the SipHash reference of the tests and benchmarks.
packages+=(libhighwayhash-dev)
# Backtraces: the fixture builders and references of the symbolication tests.
packages+=(binutils clang-14 lld-14 llvm-14)
# Backtraces: the C library's debugging companion (a test resolves inside it), and
# the unwinding and DWARF peers of the backtrace benchmarks.
packages+=(libc6-dbg libunwind-dev libdw-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

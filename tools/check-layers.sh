#!/usr/bin/env bash
# The layers depend downwards only, and the freestanding layer uses no
# standard-library containers, strings, streams or allocation. The build
# already fails on an upward include (each layer sees only its own include
# root); this also catches relative includes that would step around it.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
fail() { echo "layer check: $*"; status=1; }

if grep -rnE '#include +"\.\.?/' base heap hosted interop; then fail "relative include"; fi
if grep -rnE '#include +"(heap|hosted)/' base; then fail "the freestanding layer includes a higher layer"; fi
if grep -rnE '#include +"hosted/' heap; then fail "the allocation layer includes the hosted layer"; fi
# The C++ interop headers sit above the layers and are compiled only into
# the programs that include them: no layer includes them, and they are
# headers only, so libquon.so never depends on a caller's standard library.
if grep -rnE '#include +"interop/' base heap hosted; then fail "a layer includes an interop header"; fi
if find interop -type f ! -name '*.hpp' | grep .; then fail "the interop directory holds more than headers"; fi
forbidden='vector|string|string_view|map|set|unordered_map|unordered_set|list|deque|memory|iostream|sstream|fstream|ostream|istream|cstdio|cstdlib|cstring|functional|stdlib\.h|stdio\.h|string\.h|malloc\.h|unistd\.h'
if grep -rnE "#include +<($forbidden)>" base; then fail "the freestanding layer includes a hosted header"; fi
# The hosted layer reaches the operating system through its platform layer
# only: no other part of it includes a system or C library header.
os_headers='unistd\.h|pthread\.h|fcntl\.h|errno\.h|cerrno|signal\.h|csignal|time\.h|ctime|sys/[a-z_/]+\.h|dlfcn\.h|netdb\.h|netinet/[a-z_]+\.h|arpa/[a-z_]+\.h|poll\.h|dirent\.h|pwd\.h|spawn\.h|sched\.h|stdlib\.h|cstdlib|stdio\.h|cstdio|string\.h|cstring|link\.h|elf\.h|ucontext\.h'
if grep -rnE "#include +<($os_headers)>" hosted --include='*.hpp' --include='*.cpp' | grep -v '^hosted/sys/'; then
  fail "an operating-system header outside hosted/sys"
fi
# The interop headers may use the standard C++ headers and the C stream
# header <cstdio> (for the FILE* sink), and no operating-system header.
interop_os_headers=$(echo "$os_headers" | sed 's/|stdio\\.h|cstdio//')
if grep -rnE "#include +<($interop_os_headers)>" interop; then
  fail "an operating-system header in an interop header"
fi
exit $status

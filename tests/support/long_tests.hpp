// Test sizes: differential tests run a CI-sized sample by default and the
// full counts when QUON_LONG_TESTS=1 is set.
#pragma once

#include <cstdlib>
#include <cstring>

namespace quon::test {

inline bool long_tests() {
    const char* v = std::getenv("QUON_LONG_TESTS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// `ci` cases normally, `full` under QUON_LONG_TESTS=1.
inline unsigned long long cases(unsigned long long ci, unsigned long long full) {
    return long_tests() ? full : ci;
}

}  // namespace quon::test

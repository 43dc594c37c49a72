// Started as a fresh process by the thread tests, with an environment of
// their choosing: `min_stack` reads QUON_MIN_STACK once per process, so
// each setting needs its own process. Prints, one per line:
//     first <min_stack() on first call>
//     again <min_stack() after QUON_MIN_STACK was changed to 12345>
#include <cstdio>
#include <cstdlib>

#include "hosted/thread/builder.hpp"

int main() {
    const quon::usize first = quon::thread::min_stack();
    ::setenv("QUON_MIN_STACK", "12345", 1);
    const quon::usize again = quon::thread::min_stack();
    std::printf("first %zu\nagain %zu\n", first, again);
    return 0;
}

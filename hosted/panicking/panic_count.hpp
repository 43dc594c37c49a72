// The panic counters: how many panics are in progress in the whole process,
// and on the calling thread.
//
// The global count equals the sum of the threads' counts. While no thread
// panics, `panicking()` is one relaxed load: it runs on every lock release.
#pragma once

#include <atomic>

#include "base/core/types.hpp"

namespace quon::panicking {

extern std::atomic<usize> GLOBAL_PANIC_COUNT;

namespace panic_count {

// The calling thread's count. Native zero-filled storage with no destructor,
// so it stays usable while the thread's other variables are destroyed.
extern constinit thread_local usize LOCAL_PANIC_COUNT [[gnu::tls_model("initial-exec")]];

// The thread's own part of `is_zero`, kept out of line so that the common
// case inlines to one load and one branch.
[[gnu::noinline]] bool local_is_zero();

// Adds one to both counts; returns the new local count.
usize increase();
// Subtracts one from both counts.
void decrease();
// The local count.
inline usize get() { return LOCAL_PANIC_COUNT; }
// True when this thread is not panicking. Does not touch the thread's
// storage while no thread in the process panics.
inline bool is_zero() {
    if (GLOBAL_PANIC_COUNT.load(std::memory_order_relaxed) == 0) [[likely]]
        return true;
    return local_is_zero();
}

}  // namespace panic_count

// Whether the calling thread is unwinding a panic.
inline bool panicking() { return !panic_count::is_zero(); }

}  // namespace quon::panicking

// The stack-guard range of a thread: the addresses [start, end) whose access
// means the thread ran off the end of its stack.
//
// The main thread's guard page is made by `init` at the lowest address its
// stack may grow to; a thread the library starts uses the page the platform
// places below every new thread's stack (`current`). The ranges go into the
// per-thread record, where the overflow handler looks them up.
#pragma once

#include <atomic>

#include "base/core/types.hpp"
#include "base/option/option.hpp"

namespace quon::sys::unix::thread::guard {

struct Guard {
    usize start;
    usize end;
    friend bool operator==(const Guard&, const Guard&) = default;
};

// The page size, stored by `init`; 0 until the main thread's guard is set
// up. Written once during start-up, before any other thread exists.
extern std::atomic<usize> PAGE_SIZE;

// Makes the main thread's guard page: one page at the bottom of the space
// its stack may grow into, mapped there only when nothing else is, and made
// inaccessible. Call on the main thread during start-up.
//
// None when no guard can be placed: the stack limit is unlimited (there is
// no bottom to guard), or another mapping already holds that page (it is
// left as it is). Panics with "assertion failed: page_size != 0", "failed to
// allocate a guard page" or "failed to protect the guard page".
[[nodiscard]] Option<Guard> init();

// The guard of the calling thread, which the library started: the page just
// below its stack.
[[nodiscard]] Option<Guard> current();

}  // namespace quon::sys::unix::thread::guard

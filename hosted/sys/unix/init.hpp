// Platform preparation at program start-up, and the identity of the thread
// that did it.
#pragma once

namespace quon::sys::unix {

// Makes descriptors 0, 1 and 2 valid ("/dev/null", read-write, for each one
// missing; these are the only descriptors the library leaves inheritable, on
// purpose, so that children get them too) and ignores SIGPIPE, so that a
// write to a closed pipe fails with `BrokenPipe`. A missing descriptor that
// cannot be replaced aborts at once; a refused `signal` panics. Records the
// calling thread as the start-up thread.
void init();

// Records the calling thread as the one whose alternate signal stack is the
// main one (start-up does this through `init`).
void record_startup_thread();

// Whether the calling thread is the recorded start-up thread; with none
// recorded, whether it is the process's initial thread.
[[nodiscard]] bool on_startup_thread();

}  // namespace quon::sys::unix

// The per-thread record: the thread's handle and its stack-guard range,
// held in the thread-local `THREAD_INFO` for the life of the thread.
//
// The code that starts a thread installs the record with `set`; on a thread
// the library did not start, the first access makes one (no guard range, an
// unnamed handle). After the thread's thread-local storage is destroyed,
// the accessors yield nothing.
#pragma once

#include "base/option/option.hpp"
#include "hosted/sys/unix/thread.hpp"
#include "hosted/thread/thread.hpp"

namespace quon::sys_common::thread_info {

using sys::unix::thread::guard::Guard;

// The calling thread's handle (a new reference); none once the record is
// destroyed.
[[nodiscard]] Option<thread::Thread> current_thread();
// The calling thread's guard range; none when it has none or the record is
// destroyed.
[[nodiscard]] Option<Guard> stack_guard();
// The calling thread's guard range, read without making a record: none
// when the thread has no record (or it is gone, or being replaced). It
// allocates nothing, takes no lock and never initialises the thread-local,
// so a signal handler may call it.
[[nodiscard]] Option<Guard> stack_guard_if_present();
// Installs the calling thread's record. The thread must have none yet:
// panics with "assertion failed: c.borrow().is_none()" otherwise.
void set(Option<Guard> stack_guard, thread::Thread thread);

}  // namespace quon::sys_common::thread_info

// Ending the process, and the process ids.
#pragma once

#include "base/core/types.hpp"

namespace quon::process {

// Runs the one-time shutdown cleanup (buffered standard output is written
// out, the exit callables run), then the C library's `exit(code)`. Never
// returns. Values alive on any thread's stack get no destructor. Here the C
// library's `exit` does run the calling thread's thread-local destructors
// (those registered through the library's thread-local support) before the
// `atexit` handlers; other threads' thread-locals get none.
[[noreturn]] void exit(i32 code);

// This process's id.
[[nodiscard]] u32 id();
// The parent process's id.
[[nodiscard]] u32 parent_id();

}  // namespace quon::process

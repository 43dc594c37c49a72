// Stand-in for the platform's minimum thread stack.
//
// The original is the constant 8192. The C library here refuses any stack
// smaller than its own minimum (16384 bytes on x86-64) with EINVAL, which
// page rounding would not cure, so the minimum is asked for at run time:
// `sysconf(_SC_THREAD_STACK_MIN)`, or 16384 when the query gives no answer.
#pragma once

#include <stddef.h>

namespace quon::sys::unix::compat {

size_t thread_stack_min();

}  // namespace quon::sys::unix::compat

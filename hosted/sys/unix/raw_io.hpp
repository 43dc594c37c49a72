// The raw descriptor write used by the last-resort outputs: one system call,
// no retry, the error number returned rather than left in `errno`.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys::unix {

// Largest byte count passed to one read or write call.
inline constexpr usize READ_WRITE_LIMIT = 2147483646;

struct WriteOutcome {
    usize written;  // bytes written when `error` is 0
    int error;      // the errno value of a failed call, else 0
};

// One `write(2)` of at most READ_WRITE_LIMIT bytes.
WriteOutcome write_once(int fd, const void* buf, usize len);

// Whether `error` is EINTR.
bool is_interrupted(int error);

// The C library's abort(): raises SIGABRT; no cleanup of any kind.
[[noreturn]] void abort_internal();

}  // namespace quon::sys::unix

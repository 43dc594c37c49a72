// The operating system's error numbers: reading the calling thread's number,
// the system's message for a number, and the kind a number falls under.
#pragma once

#include "base/core/types.hpp"
#include "heap/string/string.hpp"
#include "hosted/io/error.hpp"

// `errno` is a macro wherever the C library's <errno.h> is seen; the accessor
// below is spelled the same, so files that need both read the number through
// `io::Error::last_os_error()` instead.
#pragma push_macro("errno")
#undef errno

namespace quon::sys::unix {

// The calling thread's error number. Read it right after the failing call:
// nothing else in the library reads it.
i32 errno();

}  // namespace quon::sys::unix

#pragma pop_macro("errno")

namespace quon::sys::unix {

// The system's message for `code`, from `strerror_r` into a zeroed 128-byte
// buffer. Panics with "strerror_r failure" when the call returns a negative
// value, and through `Result::unwrap` when the text is not UTF-8.
String error_string(i32 code);

// The kind of an error number; `Other` for numbers without their own kind.
io::ErrorKind decode_error_kind(i32 code);

// The C library's abort(): raises SIGABRT; no cleanup of any kind.
[[noreturn]] void abort_internal();

}  // namespace quon::sys::unix

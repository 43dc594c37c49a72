// Stand-in for the system's error-message call, in the form that fills the
// caller's buffer.
//
// The original writes the message for `code` into `buffer` (truncated to
// `size` bytes including the terminator) and returns 0, or a positive error
// number when it cannot. The C library here declares another form by default,
// which may return a pointer to a static text and leave the buffer untouched;
// this stand-in calls the buffer-filling form explicitly.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys::unix::compat {

int strerror_r(int code, char* buffer, usize size);

}  // namespace quon::sys::unix::compat

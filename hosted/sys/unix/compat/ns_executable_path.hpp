// Stand-in for the call that reports the path of the program's executable.
//
// The contract of the original: when the `*size` bytes at `buffer` can hold
// the path and its terminator, it copies both there and returns 0; otherwise
// it stores the number of bytes needed (terminator included) in `*size` and
// returns −1. A null buffer with a size of 0 is therefore the size query, and
// a second call with that many bytes receives the path.
//
// Here the path is the link "/proc/self/exe", read with a buffer grown until
// the link text fits. That path differs from the original's in one way: the
// kernel reports it with every symbolic link, `.` and `..` resolved, whereas
// the original reports the path as the loader was given it. When the link
// cannot be read at all, this returns −1 with `errno` set by the read and
// `*size` unchanged.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys::unix::compat {

int _NSGetExecutablePath(char* buffer, u32* size);

}  // namespace quon::sys::unix::compat

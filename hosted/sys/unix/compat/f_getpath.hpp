// Stand-in for `fcntl(fd, F_GETPATH, buffer)`.
//
// The contract of the original: it writes the path of the file open as `fd`,
// with its terminator, into `buffer`, which holds PATH_MAX (1024) bytes, and
// returns 0; or it returns −1 with `errno` set.
//
// Here the path is the text of the link /proc/self/fd/N, which the kernel
// keeps for every descriptor. That text differs from the original's path:
//   - it names the file as the kernel last saw it, with " (deleted)" added
//     after the file is removed;
//   - descriptors without a path in the file system (pipes, sockets, anonymous
//     memory) read as a pseudo-name such as "pipe:[1234]", where the original
//     fails.
// The link read adds no terminator. A text that fills all 1024 bytes leaves
// no room for one: the original fails then, and so does this, with
// ENAMETOOLONG. Otherwise the terminator is written after the text.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys::unix::compat {

// The size of the buffer the call fills.
inline constexpr usize F_GETPATH_BUFFER = 1024;

int fcntl_getpath(int fd, char (&buffer)[F_GETPATH_BUFFER]);

}  // namespace quon::sys::unix::compat

// Copying one file's contents, permissions, times and extended attributes
// to another path.
#pragma once

#include "base/core/types.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"

namespace quon::sys::unix::fs {

// Copies the regular file `from` to `to`; the number of bytes copied.
//
//  1. `from` is opened for reading and its status taken. Anything but a
//     regular file fails with `InvalidInput` and the text "the source path
//     is not an existing regular file". The open does not wait for a
//     writer: a FIFO given as `from` fails at once.
//  2. While copy-on-write clones have not been found missing, a clone of
//     `from` at `to` is tried ("fclonefileat", looked up by name once); its
//     success returns the source's size. EEXIST, EXDEV and ENOTSUP fall
//     through to the copy below; ENOSYS (the function is absent, as it is
//     here) also turns further clone attempts off for the process; any other
//     failure is returned.
//  3. `to` is opened for writing (created with the source's mode) but not
//     yet truncated. When it is the source itself, under any name (the same
//     path, a hard link, a symbolic link), the copy fails with
//     `InvalidInput` and the text "the source and destination are the same
//     file", both left as they were. A regular destination is then emptied
//     and given the source's permission bits; other destinations (FIFOs,
//     devices) keep theirs.
//  4. The data moves inside the kernel; a regular destination also gets the
//     source's times and extended attributes. Ownership is never copied.
//
// Both paths become C strings before any call (a 0 byte in either fails
// with "data provided contains a nul byte"); every other failure is the OS
// error of the call that failed. Both descriptors are closed on every path.
[[nodiscard]] io::Result<u64> copy(path::Path from, path::Path to);

// Whether `copy` still tries a clone first: true until the first ENOSYS.
[[nodiscard]] bool clone_attempts_enabled();

}  // namespace quon::sys::unix::fs

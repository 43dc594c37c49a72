// Copying a file to another path.
#pragma once

#include "base/core/types.hpp"
#include "hosted/fs/as_path.hpp"
#include "hosted/io/error.hpp"

namespace quon::fs {

// Copies the contents of the regular file `from` to `to`, creating `to` or
// replacing what it held, and returns the number of bytes copied. A regular
// destination also gets the source's permission bits, access and
// modification times and extended attributes (those its file system
// accepts); a FIFO or device destination receives the data only and keeps
// its own permissions. Ownership is never copied.
//
// Fails with `InvalidInput` and "the source path is not an existing regular
// file" for any other kind of source, and with `InvalidInput` and "the
// source and destination are the same file" when `to` names the source (by
// the same path, a hard link or a symbolic link), which is left untouched.
// Otherwise a failure is the OS error of the failing call.
[[nodiscard]] io::Result<u64> copy(AsPath from, AsPath to);

}  // namespace quon::fs

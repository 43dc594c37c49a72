// Removal of a whole directory tree by a walk over open descriptors.
//
// Every directory of the tree is opened relative to its parent's descriptor
// with O_NOFOLLOW and O_DIRECTORY, listed through that descriptor, and its
// entries removed relative to it. A name is never resolved through a path
// of the tree again after it has been looked at, so replacing a directory
// of the tree with a symbolic link while the walk runs cannot lead the walk
// out of the tree: the open of the link fails (or the link itself is
// removed) and nothing behind it is touched.
#pragma once

#include "base/core/types.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"

namespace quon::sys::unix::fs {

// Removes `p` and, when it is a directory, everything below it. A symbolic
// link given as `p` is removed itself, never what it points to; links
// inside the tree are removed as entries. The first failure ends the walk
// and is returned: `lstat` of `p`, or the failing open, listing, status
// query or removal. A path with a 0 byte fails before any call.
[[nodiscard]] io::Result<Unit> remove_dir_all(path::Path p);

}  // namespace quon::sys::unix::fs

// Removal of a directory and everything in it.
#pragma once

#include "base/core/types.hpp"
#include "hosted/fs/as_path.hpp"
#include "hosted/io/error.hpp"

namespace quon::fs {

// Removes `p` and, when it is a directory, all it contains. A symbolic link
// given as `p` is removed itself; a link inside the tree is removed as an
// entry, never followed, even when the tree changes during the walk. The
// first failure ends the removal and is returned; what was removed before
// stays removed.
[[nodiscard]] io::Result<Unit> remove_dir_all(AsPath p);

}  // namespace quon::fs

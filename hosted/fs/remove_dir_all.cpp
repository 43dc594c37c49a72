/*
 * Hands the path to the unix layer, which does the removal.
 */
#include "hosted/fs/remove_dir_all.hpp"

#include "hosted/sys/unix/fs/remove_dir_all.hpp"

namespace quon::fs {

io::Result<Unit> remove_dir_all(AsPath p) { return sys::unix::fs::remove_dir_all(p.get()); }

}  // namespace quon::fs

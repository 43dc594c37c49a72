#include "hosted/fs/remove_dir_all.hpp"

#include "hosted/sys/unix/fs_remove_dir_all.hpp"

namespace quon::fs {

io::Result<Unit> remove_dir_all(path::Path p) { return sys::unix::fs::remove_dir_all(p); }

}  // namespace quon::fs

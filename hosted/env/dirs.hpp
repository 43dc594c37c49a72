// The directories of the process: the working directory, the home and
// temporary directories, and the running executable's path. None of these
// takes the environment lock except to read HOME or TMPDIR.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "hosted/env/as_os_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/os_dirs.hpp"

namespace quon::env {

// The working directory, however long its path.
[[nodiscard]] inline io::Result<path::PathBuf> current_dir() { return sys::unix::os::getcwd(); }
// Makes `p` the working directory; the system's error when it cannot, the
// `InvalidInput` error "data provided contains a nul byte" for a path with a
// 0 byte.
[[nodiscard]] inline io::Result<Unit> set_current_dir(AsOsStr p) { return sys::unix::os::chdir(path::Path(p.get())); }
// HOME when it is set, even to the empty string; otherwise the user's entry
// in the password database, asked once; none when that fails.
[[nodiscard]] inline Option<path::PathBuf> home_dir() { return sys::unix::os::home_dir(); }
// TMPDIR when it is set, even to the empty string; otherwise "/tmp".
[[nodiscard]] inline path::PathBuf temp_dir() { return sys::unix::os::temp_dir(); }
// The path of the running executable. On this platform the kernel reports it
// with its symbolic links resolved.
[[nodiscard]] inline io::Result<path::PathBuf> current_exe() { return sys::unix::os::current_exe(); }

}  // namespace quon::env

// The directories of the process: the working directory, the home and
// temporary directories, and the path of the running executable.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"

namespace quon::sys::unix::os {

// The working directory, read into a buffer of 512 bytes that grows (by the
// vector's amortised rule, so at least doubling) while the call fails with
// ERANGE; any other failure is returned. The result is trimmed to exactly
// its length.
[[nodiscard]] io::Result<path::PathBuf> getcwd();

// Makes `p` the working directory. A path holding a 0 byte fails with the
// `InvalidInput` error "data provided contains a nul byte" before the call.
[[nodiscard]] io::Result<Unit> chdir(path::Path p);

// HOME when it is set (even to the empty string); otherwise the home
// directory of the real user in the password database, looked up once with
// a buffer of the system's suggested size (512 when it suggests none); none
// when that lookup fails or finds no entry.
[[nodiscard]] Option<path::PathBuf> home_dir();

// TMPDIR when it is set (even to the empty string), else "/tmp".
[[nodiscard]] path::PathBuf temp_dir();

// The path of the running executable, asked for twice: its size, then the
// path itself. On this platform it is the kernel's path of the executable
// file, with its links resolved.
[[nodiscard]] io::Result<path::PathBuf> current_exe();

}  // namespace quon::sys::unix::os

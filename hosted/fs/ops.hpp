// The whole-path operations: metadata, directories, removal, renaming,
// links, permissions, link texts, canonical paths and whole-file reads and
// writes. Every path becomes a C string before any call: one holding a 0
// byte fails with the `InvalidInput` error "data provided contains a nul
// byte" and reaches no system call. Every other failure is the OS error of
// the call that failed. Names are bytes: nothing here needs them to be UTF-8.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/fs/as_path.hpp"
#include "hosted/fs/metadata.hpp"
#include "hosted/fs/permissions.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"

namespace quon::fs {

// `stat`: a final symbolic link is followed.
[[nodiscard]] io::Result<Metadata> metadata(AsPath p);
// `lstat`: a final symbolic link is described itself.
[[nodiscard]] io::Result<Metadata> symlink_metadata(AsPath p);

// One directory, mode 0o777 before the umask.
[[nodiscard]] io::Result<Unit> create_dir(AsPath p);
// The directory and every missing parent (see `DirBuilder::create`).
[[nodiscard]] io::Result<Unit> create_dir_all(AsPath p);
// `unlink`: a file, or a symbolic link itself.
[[nodiscard]] io::Result<Unit> remove_file(AsPath p);
// `rmdir`: an empty directory.
[[nodiscard]] io::Result<Unit> remove_dir(AsPath p);
// `read_dir`, `remove_dir_all` and `copy` have headers of their own:
// read_dir.hpp, remove_dir_all.hpp and copy.hpp.

// `rename`: replaces an existing `to` of a compatible kind.
[[nodiscard]] io::Result<Unit> rename(AsPath from, AsPath to);
// A second name `link` for `original`; a symbolic link given as `original`
// is linked itself, not followed.
[[nodiscard]] io::Result<Unit> hard_link(AsPath original, AsPath link);
// A symbolic link `link` whose text is `target`; the two names are the same
// operation.
[[nodiscard]] io::Result<Unit> soft_link(AsPath target, AsPath link);
[[nodiscard]] io::Result<Unit> symlink(AsPath target, AsPath link);
// `chmod`, repeated while interrupted; follows a symbolic link.
[[nodiscard]] io::Result<Unit> set_permissions(AsPath p, Permissions perm);
// The text of the symbolic link `p`, however long.
[[nodiscard]] io::Result<path::PathBuf> read_link(AsPath p);
// The absolute path with every link, `.` and `..` resolved.
[[nodiscard]] io::Result<path::PathBuf> canonicalize(AsPath p);

// The whole file. The buffer is sized once from the file's size (plus one
// byte, so that the final read of nothing needs no growth); a file that
// grows while being read is still read to its end.
[[nodiscard]] io::Result<Vec<u8>> read(AsPath p);
// The same as text; bytes that are not UTF-8 give the `InvalidData` error
// "stream did not contain valid UTF-8".
[[nodiscard]] io::Result<String> read_to_string(AsPath p);
// Creates or truncates the file and writes all of `contents`.
[[nodiscard]] io::Result<Unit> write(AsPath p, Slice<const u8> contents);
[[nodiscard]] inline io::Result<Unit> write(AsPath p, str contents) {
    return write(p, Slice<const u8>(contents.bytes(), contents.len()));
}

}  // namespace quon::fs

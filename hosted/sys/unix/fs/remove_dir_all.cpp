/*
 * Deletes a directory tree depth first, working from open descriptors. `remove_dir_all` settles
 * the case of a link at the top, then `remove_tree_at` opens a directory, unlinks its plain
 * entries, calls itself for its subdirectories and finally removes the emptied directory through
 * the parent's descriptor. An error passes straight up through the recursion, and what was deleted
 * before it stays deleted.
 */
#include "hosted/sys/unix/fs/remove_dir_all.hpp"

#include <fcntl.h>

#include "hosted/sys/unix/calls/dir.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/compat/readdir_r.hpp"
#include "hosted/sys/unix/compat/stat.hpp"
#include "hosted/sys/unix/fs/file_attr.hpp"
#include "hosted/sys/unix/fs/read_dir.hpp"
#include "hosted/sys_common/small_c_string.hpp"

namespace quon::sys::unix::fs {

namespace {

// O_NOFOLLOW makes the open fail on a link and O_DIRECTORY on anything else that is not a
// directory, so an entry swapped after its type was read is not entered.
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// Reads the thread's error number, so it has to be called before another system call can change
// it.
[[gnu::cold]] io::Result<Unit> last_failure() { return Err(io::Error::last_os_error()); }

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the entry `name` of the directory `dir` is itself a directory,
// from the record's type when it has one, else from the entry's own status
// (not following a link).
io::Result<bool> is_directory(int dir, const compat::dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return Ok(entry.d_type == DT_DIR);
    compat::StatRecord status;
    if (compat::fstatat(dir, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Err(io::Error::last_os_error());
    return Ok(FileType::from_mode(status.st_mode).is_dir());
}

// Empties the directory `name` of the directory `parent` and removes it.
io::Result<Unit> remove_tree_at(int parent, const char* name) {
    const int fd = unix::openat(parent, name, DIRECTORY_FLAGS);
    if (fd < 0) return last_failure();
    DIR* stream = unix::fdopendir(fd);
    if (stream == nullptr) [[unlikely]] {
        // Saved before `close`, which may overwrite the error number. The descriptor is still ours
        // here because `fdopendir` failed to take it over.
        io::Error error = io::Error::last_os_error();
        (void)unix::close(fd);
        return Err(static_cast<io::Error&&>(error));
    }
    {
        const Dir open(stream);  // closed before the directory itself is removed
        // Borrowed from the stream, which closes it; it must not be closed separately or used
        // after this block.
        const int dir = unix::dirfd(stream);
        for (;;) {
            compat::dirent record;
            compat::dirent* produced = nullptr;
            const int code = compat::readdir_r(stream, &record, &produced);
            if (code != 0) [[unlikely]]
                return Err(io::Error::from_raw_os_error(code));
            if (produced == nullptr) break;
            if (is_dot_or_dot_dot(record.d_name)) continue;
            io::Result<bool> directory = is_directory(dir, record);
            if (directory.is_err()) return Err(static_cast<io::Error&&>(directory.error()));
            if (directory.value()) {
                io::Result<Unit> removed = remove_tree_at(dir, record.d_name);
                if (removed.is_err()) return removed;
            } else if (unix::unlinkat(dir, record.d_name, 0) != 0) {
                // The error is built before `open` is destroyed, so `closedir` cannot disturb the
                // number.
                return last_failure();
            }
        }
    }
    // Succeeds only on an empty directory: an entry created behind the listing makes this fail,
    // and that error is returned.
    if (unix::unlinkat(parent, name, AT_REMOVEDIR) != 0) return last_failure();
    return Ok();
}

}  // namespace

io::Result<Unit> remove_dir_all(path::Path p) {
    return sys_common::run_path_with_cstr(p, [](const char* top) -> io::Result<Unit> {
        compat::StatRecord status;
        if (compat::lstat(top, &status) != 0) return last_failure();
        // Handled apart because O_NOFOLLOW would make the open in `remove_tree_at` fail on a link.
        if (FileType::from_mode(status.st_mode).is_symlink()) {
            if (unix::unlinkat(AT_FDCWD, top, 0) != 0) return last_failure();
            return Ok();
        }
        return remove_tree_at(AT_FDCWD, top);
    });
}

}  // namespace quon::sys::unix::fs

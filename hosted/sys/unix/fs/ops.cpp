/*
 * Carries out operations that name a file by path instead of by descriptor. Each one converts its
 * path or paths to C strings and makes the system call inside the callback, where those strings
 * are available. Calls that yield only a status end in `checked` or, for `chmod`, in `cvt_r`,
 * which repeats on interruption. `readlink` and `canonicalize` instead gather bytes into a vector,
 * which `path_of` turns into an owned path.
 */
#include "hosted/sys/unix/fs/ops.hpp"

#include <fcntl.h>

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/sys/unix/calls/env.hpp"
#include "hosted/sys/unix/calls/fs.hpp"
#include "hosted/sys/unix/compat/stat.hpp"
#include "hosted/sys/unix/cvt.hpp"
#include "hosted/sys_common/small_c_string.hpp"

namespace quon::sys::unix::fs {

namespace {

constexpr usize FIRST_LINK_BUFFER = 256;

// Ok for 0, the thread's error for −1.
io::Result<Unit> checked(int r) {
    // The thread's error number has to be read at once, before another call can overwrite it.
    if (r != 0) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok();
}

path::PathBuf path_of(Vec<u8>&& bytes) {
    return path::PathBuf(ffi::OsString::from_vec(static_cast<Vec<u8>&&>(bytes)));
}

}  // namespace

io::Result<Unit> unlink(path::Path p) {
    return sys_common::run_path_with_cstr(p, [](const char* c) { return checked(unix::unlink(c)); });
}

io::Result<Unit> rmdir(path::Path p) {
    return sys_common::run_path_with_cstr(p, [](const char* c) { return checked(unix::rmdir(c)); });
}

io::Result<Unit> rename(path::Path from, path::Path to) {
    // The conversions are nested so that both C strings exist when `rename` runs. `from` is
    // converted first, so if both paths contain a 0 byte, the failure comes from `from`.
    return sys_common::run_path_with_cstr(from, [&](const char* old_c) {
        return sys_common::run_path_with_cstr(to, [&](const char* new_c) { return checked(unix::rename(old_c, new_c)); });
    });
}

io::Result<Unit> link(path::Path original, path::Path link) {
    return sys_common::run_path_with_cstr(original, [&](const char* original_c) {
        return sys_common::run_path_with_cstr(link, [&](const char* link_c) {
            return checked(unix::linkat(AT_FDCWD, original_c, AT_FDCWD, link_c, 0));
        });
    });
}

io::Result<Unit> symlink(path::Path target, path::Path link) {
    return sys_common::run_path_with_cstr(target, [&](const char* target_c) {
        return sys_common::run_path_with_cstr(link, [&](const char* link_c) {
            // `target_c` is stored as the link's text and need not name an existing file; only
            // `link_c` is created.
            return checked(unix::symlink(target_c, link_c));
        });
    });
}

io::Result<Unit> set_perm(path::Path p, FilePermissions perm) {
    const u32 mode = perm.mode();
    return sys_common::run_path_with_cstr(p, [&](const char* c) -> io::Result<Unit> {
        io::Result<int> r = cvt_r([&] { return unix::chmod(c, mode); });
        if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
        return Ok();
    });
}

io::Result<path::PathBuf> readlink(path::Path p) {
    return sys_common::run_path_with_cstr(p, [](const char* c) -> io::Result<path::PathBuf> {
        Vec<u8> buffer = Vec<u8>::with_capacity(FIRST_LINK_BUFFER);
        for (;;) {
            // `readlink` adds no terminating 0 and gives no sign that it cut the text; the count
            // it returns is all there is to go by.
            const isize n = unix::readlink(c, reinterpret_cast<char*>(buffer.data()), buffer.capacity());
            if (n < 0) return Err(io::Error::last_os_error());
            // Strictly less: a text of 255 bytes is accepted on the first pass, while one of
            // exactly 256 is read again, because a full buffer looks the same as a cut one.
            if (static_cast<usize>(n) < buffer.capacity()) {
                // The kernel wrote these `n` bytes behind the vector's back, so the length is set
                // by hand. Until this point it stays 0, which is why the `reserve` below must ask
                // for the whole capacity plus one: 257 after the first pass.
                buffer.set_len(static_cast<usize>(n));
                buffer.shrink_to_fit();
                return Ok(path_of(static_cast<Vec<u8>&&>(buffer)));
            }
            // The text filled the buffer and may have been cut: the amortised
            // growth for one byte more, then read it again.
            buffer.reserve(buffer.capacity() + 1);
        }
    });
}

io::Result<path::PathBuf> canonicalize(path::Path p) {
    return sys_common::run_path_with_cstr(p, [](const char* c) -> io::Result<path::PathBuf> {
        // Given a null buffer, `realpath` allocates the result itself, and the caller must release
        // it with `free`.
        char* resolved = unix::realpath(c, nullptr);
        if (resolved == nullptr) return Err(io::Error::last_os_error());
        const Slice<const u8> bytes(reinterpret_cast<const u8*>(resolved), __builtin_strlen(resolved));
        // `bytes` only points into `resolved`, so the copy has to be made before the `free` below.
        path::PathBuf copy = path_of(Vec<u8>::from_slice(bytes));
        unix::free(resolved);
        return Ok(static_cast<path::PathBuf&&>(copy));
    });
}

io::Result<Unit> DirBuilder::mkdir(path::Path p) const {
    // The mode is a request: the kernel clears the umask bits, so 0777 under a umask of 022
    // creates a directory with 0755.
    const u32 mode = mode_;
    return sys_common::run_path_with_cstr(p, [&](const char* c) { return checked(unix::mkdir(c, mode)); });
}

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

Result Impl<sys::unix::fs::DirBuilder, Debug>::fmt(const sys::unix::fs::DirBuilder& b, Formatter& f) {
    const u16 mode = b.mode();
    return f.debug_struct("DirBuilder").field("mode", mode).finish();
}

}  // namespace quon::fmt

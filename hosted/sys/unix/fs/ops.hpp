// The platform side of the whole-path operations. Every path is turned into
// a C string first (a 0 byte fails with "data provided contains a nul byte"
// before any call); every failing call gives its OS error.
#pragma once

#include "base/core/types.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/compat/stat.hpp"
#include "hosted/sys/unix/fs/file_attr.hpp"
#include "hosted/sys_common/small_c_string.hpp"

namespace quon::sys::unix::fs {

namespace detail {
template <class T>
io::Result<T> attr_as(int r, const compat::StatRecord& record) {
    if (r != 0) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok(T(FileAttr(record)));
}
}  // namespace detail

// `stat` (following a final link) and `lstat` (not following it). The
// result is the attributes, or any type made from them (the public
// `Metadata`), built in place.
template <class T = FileAttr>
io::Result<T> stat(path::Path p) {
    return sys_common::run_path_with_cstr(p, [](const char* c) {
        compat::StatRecord record;
        return detail::attr_as<T>(compat::stat(c, &record), record);
    });
}
template <class T = FileAttr>
io::Result<T> lstat(path::Path p) {
    return sys_common::run_path_with_cstr(p, [](const char* c) {
        compat::StatRecord record;
        return detail::attr_as<T>(compat::lstat(c, &record), record);
    });
}
// `unlink`, `rmdir`.
io::Result<Unit> unlink(path::Path p);
io::Result<Unit> rmdir(path::Path p);
// `rename(from, to)`.
io::Result<Unit> rename(path::Path from, path::Path to);
// `linkat` relative to the working directory with flags 0: a symbolic link
// given as `original` is linked itself, not followed.
io::Result<Unit> link(path::Path original, path::Path link);
// `symlink(target, link)`.
io::Result<Unit> symlink(path::Path target, path::Path link);
// `chmod`, repeated while interrupted.
io::Result<Unit> set_perm(path::Path p, FilePermissions perm);
// The link text, read into a buffer of 256 bytes that grows (amortised, at
// least doubling) while a read fills it; the result is exactly sized.
io::Result<path::PathBuf> readlink(path::Path p);
// `realpath` with a null buffer; the result is copied, then freed.
io::Result<path::PathBuf> canonicalize(path::Path p);

// The platform part of the directory builder: the creation mode.
class DirBuilder {
public:
    // Mode 0o777.
    DirBuilder() = default;

    // `mkdir` with the mode.
    io::Result<Unit> mkdir(path::Path p) const;
    // Keeps the low 16 bits.
    void set_mode(u32 mode) { mode_ = static_cast<u16>(mode); }
    u16 mode() const { return mode_; }

private:
    u16 mode_ = 0777;
};

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

// DirBuilder { mode: 511 }
template <>
struct Impl<sys::unix::fs::DirBuilder, Debug> {
    static Result fmt(const sys::unix::fs::DirBuilder& b, Formatter& f);
};

}  // namespace quon::fmt

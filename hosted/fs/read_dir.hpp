// Directory listing: `read_dir(p)` opens a listing of the directory `p`,
// whose `next` yields one `DirEntry` per name other than `.` and `..`, in
// the order the file system keeps them.
//
// An entry keeps the listing's open directory alive: it may outlive its
// `ReadDir` and move to another thread. Its path is the listing's root (the
// path exactly as given to `read_dir`) joined with its name; names are
// bytes, whatever their encoding.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "hosted/env/cursor.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/fs/as_path.hpp"
#include "hosted/fs/metadata.hpp"
#include "hosted/fs/permissions.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/fs/read_dir.hpp"

namespace quon::fs {

class DirEntry {
public:
    explicit DirEntry(sys::unix::fs::DirEntry&& inner) : inner_(static_cast<sys::unix::fs::DirEntry&&>(inner)) {}

    // The listing's root joined with the name by `PathBuf::push`: `a` and
    // `a/` both give `a/name`, `/` gives `/name`.
    [[nodiscard]] path::PathBuf path() const { return inner_.path(); }
    // A copy of the name's bytes.
    [[nodiscard]] ffi::OsString file_name() const { return inner_.file_name(); }
    // `lstat` of `path()`: a symbolic link is described itself.
    [[nodiscard]] io::Result<Metadata> metadata() const;
    // The type the directory recorded for the name, without a system call;
    // `lstat` of `path()` only where the file system records none.
    [[nodiscard]] io::Result<FileType> file_type() const;
    // Platform extension: the inode number the directory records for the name.
    [[nodiscard]] u64 ino() const { return inner_.ino(); }

    const sys::unix::fs::DirEntry& as_inner() const { return inner_; }

private:
    sys::unix::fs::DirEntry inner_;
};

class ReadDir {
public:
    explicit ReadDir(sys::unix::fs::ReadDir&& inner) : inner_(static_cast<sys::unix::fs::ReadDir&&>(inner)) {}

    // The next entry; none at the end. A failed read is yielded once, as
    // the error the read reported, and ends the listing.
    Option<io::Result<DirEntry>> next();

    // The path as given to `read_dir`.
    path::Path root() const { return inner_.root(); }

    // Range-for over the results: `for (io::Result<DirEntry>& e : listing)`.
    using Cursor = env::detail::NextCursor<ReadDir, io::Result<DirEntry>>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    sys::unix::fs::ReadDir inner_;
};

// A listing of the directory `p`: the error of `opendir`, or
// "data provided contains a nul byte" (before any call) for a path with a 0
// byte.
[[nodiscard]] io::Result<ReadDir> read_dir(AsPath p);

}  // namespace quon::fs

namespace quon::fmt {

// ReadDir("/tmp"): the root in the byte-string form.
template <>
struct Impl<fs::ReadDir, Debug> {
    static Result fmt(const fs::ReadDir& r, Formatter& f);
};
// DirEntry("/tmp/a"): `path()` in the byte-string form.
template <>
struct Impl<fs::DirEntry, Debug> {
    static Result fmt(const fs::DirEntry& e, Formatter& f);
};

}  // namespace quon::fmt

/*
 * Creates one directory, or a whole chain by trying the path itself first and climbing to its
 * parent only when that fails with `NotFound`.
 */
#include "hosted/fs/dir_builder.hpp"

#include "base/fmt/builders.hpp"
#include "hosted/fs/metadata.hpp"

namespace quon::fs {

io::Result<Unit> DirBuilder::create(AsPath p) const {
    if (recursive_) return create_dir_all(p.get());
    return inner_.mkdir(p.get());
}

io::Result<Unit> DirBuilder::create_dir_all(path::Path p) const {
    if (p == path::Path()) return Ok();
    io::Result<Unit> first = inner_.mkdir(p);
    if (first.is_ok()) return first;
    // Only `NotFound` can be cured by creating parents. Any other failure counts as success if a
    // directory is already there, and is returned otherwise.
    if (first.error().kind() != io::ErrorKind::NotFound) {
        if (p.is_dir()) return Ok();
        return first;
    }
    const Option<path::Path> parent = p.parent();
    if (parent.is_none()) return Err(io::Error::new_(io::ErrorKind::Other, str("failed to create whole tree")));
    io::Result<Unit> up = create_dir_all(parent.value());
    if (up.is_err()) return up;
    // The parent now exists, so the path is tried once more; `is_dir` accepts a directory that
    // someone else created in between.
    io::Result<Unit> again = inner_.mkdir(p);
    if (again.is_ok() || p.is_dir()) return Ok();
    return again;
}

}  // namespace quon::fs

namespace quon::fmt {

Result Impl<fs::DirBuilder, Debug>::fmt(const fs::DirBuilder& b, Formatter& f) {
    const bool recursive = b.is_recursive();
    return f.debug_struct("DirBuilder").field("inner", b.as_inner()).field("recursive", recursive).finish();
}

}  // namespace quon::fmt

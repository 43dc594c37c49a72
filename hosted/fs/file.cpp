/*
 * Opens files and wraps what the Unix layer returns: each call passes its request down, then
 * either moves the error into a result of the public type or wraps the value as `File` or
 * `Metadata`.
 */
#include "hosted/fs/file.hpp"

#include "base/fmt/builders.hpp"

namespace quon::fs {

io::Result<File> OpenOptions::open(AsPath p) const {
    io::Result<sys::unix::fs::File> f = sys::unix::fs::File::open(p.get(), inner_);
    if (f.is_err()) return Err(static_cast<io::Error&&>(f.error()));
    return Ok(File(static_cast<sys::unix::fs::File&&>(f.value())));
}

// Read access is the only option set here, so a missing file is not created.
io::Result<File> File::open(AsPath p) { return OpenOptions().read(true).open(p); }

// `create` covers a missing file and `truncate` empties an existing one; read access is not
// requested.
io::Result<File> File::create(AsPath p) { return OpenOptions().write(true).create(true).truncate(true).open(p); }

io::Result<Metadata> File::metadata() const {
    io::Result<sys::unix::fs::FileAttr> attr = inner_.file_attr();
    if (attr.is_err()) return Err(static_cast<io::Error&&>(attr.error()));
    return Ok(Metadata(attr.value()));
}

io::Result<File> File::try_clone() const {
    io::Result<sys::unix::fs::File> d = inner_.duplicate();
    if (d.is_err()) return Err(static_cast<io::Error&&>(d.error()));
    return Ok(File(static_cast<sys::unix::fs::File&&>(d.value())));
}

}  // namespace quon::fs

namespace quon::fmt {

Result Impl<fs::OpenOptions, Debug>::fmt(const fs::OpenOptions& o, Formatter& f) {
    return f.debug_tuple("OpenOptions").field(o.as_inner()).finish();
}

}  // namespace quon::fmt

#include "hosted/fs/read_dir.hpp"

#include "base/fmt/builders.hpp"

namespace quon::fs {

Option<io::Result<DirEntry>> ReadDir::next() {
    Option<io::Result<sys::unix::fs::DirEntry>> next = inner_.next();
    if (next.is_none()) return None;
    io::Result<sys::unix::fs::DirEntry>& entry = next.value();
    if (entry.is_err()) return Some(io::Result<DirEntry>(Err(static_cast<io::Error&&>(entry.error()))));
    return Some(io::Result<DirEntry>(Ok(DirEntry(static_cast<sys::unix::fs::DirEntry&&>(entry.value())))));
}

io::Result<ReadDir> read_dir(path::Path p) {
    io::Result<sys::unix::fs::ReadDir> inner = sys::unix::fs::readdir(p);
    if (inner.is_err()) return Err(static_cast<io::Error&&>(inner.error()));
    return Ok(ReadDir(static_cast<sys::unix::fs::ReadDir&&>(inner.value())));
}

}  // namespace quon::fs

namespace quon::fmt {

Result Impl<fs::ReadDir, Debug>::fmt(const fs::ReadDir& r, Formatter& f) {
    return f.debug_tuple("ReadDir").field(r.root()).finish();
}

Result Impl<fs::DirEntry, Debug>::fmt(const fs::DirEntry& e, Formatter& f) {
    return f.debug_tuple("DirEntry").field(e.path()).finish();
}

}  // namespace quon::fmt

/*
 * Turns the unix layer's directory listing into the fs types, one result at a time. `read_dir`
 * opens the listing, `next` takes entries from it, and an entry's metadata and type are fetched
 * only when asked for. Errors and entries are moved, not copied, out of the inner results.
 */
#include "hosted/fs/read_dir.hpp"

#include "base/fmt/builders.hpp"

namespace quon::fs {

io::Result<Metadata> DirEntry::metadata() const {
    io::Result<sys::unix::fs::FileAttr> attr = inner_.metadata();
    if (attr.is_err()) return Err(static_cast<io::Error&&>(attr.error()));
    return Ok(Metadata(attr.value()));
}

io::Result<FileType> DirEntry::file_type() const {
    io::Result<sys::unix::fs::FileType> type = inner_.file_type();
    if (type.is_err()) [[unlikely]]
        return Err(static_cast<io::Error&&>(type.error()));
    return Ok(FileType(type.value()));
}

Option<io::Result<DirEntry>> ReadDir::next() {
    Option<io::Result<sys::unix::fs::DirEntry>> next = inner_.next();
    // None means the end, while a failed read arrives as Some holding an error, so a loop has to
    // check each result too.
    if (next.is_none()) return None;
    io::Result<sys::unix::fs::DirEntry>& entry = next.value();
    if (entry.is_err()) return Some(io::Result<DirEntry>(Err(static_cast<io::Error&&>(entry.error()))));
    return Some(io::Result<DirEntry>(Ok(DirEntry(static_cast<sys::unix::fs::DirEntry&&>(entry.value())))));
}

io::Result<ReadDir> read_dir(AsPath p) {
    io::Result<sys::unix::fs::ReadDir> inner = sys::unix::fs::readdir(p.get());
    if (inner.is_err()) return Err(static_cast<io::Error&&>(inner.error()));
    return Ok(ReadDir(static_cast<sys::unix::fs::ReadDir&&>(inner.value())));
}

}  // namespace quon::fs

namespace quon::path {

io::Result<fs::ReadDir> Path::read_dir() const { return fs::read_dir(*this); }

}  // namespace quon::path

namespace quon::fmt {

Result Impl<fs::ReadDir, Debug>::fmt(const fs::ReadDir& r, Formatter& f) {
    return f.debug_tuple("ReadDir").field(r.root()).finish();
}

Result Impl<fs::DirEntry, Debug>::fmt(const fs::DirEntry& e, Formatter& f) {
    // `path()` returns a new `PathBuf`; the temporary lives until the full expression ends, so it
    // is still there for `finish()`.
    return f.debug_tuple("DirEntry").field(e.path()).finish();
}

}  // namespace quon::fmt

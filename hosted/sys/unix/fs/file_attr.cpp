/*
 * Supplies the birth time, the one timestamp here that can be absent, and the debug text of
 * permissions and file types.
 */
#include "hosted/sys/unix/fs/file_attr.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::sys::unix::fs {

io::Result<time::SystemTime> FileAttr::created() const {
    if (!compat::has_birthtime(stat_)) [[unlikely]]
        return Err(io::Error::new_(io::ErrorKind::Other, str("creation time is not recorded by this file system")));
    return Ok(at(stat_.st_birthtime, stat_.st_birthtime_nsec));
}

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

Result Impl<sys::unix::fs::FilePermissions, Debug>::fmt(const sys::unix::fs::FilePermissions& p, Formatter& f) {
    // The narrowing loses nothing, as the stored mode has 16 bits. The type bits are printed too:
    // 33188 is 0x8000 + 0644, a regular file.
    const u16 mode = static_cast<u16>(p.mode());
    return f.debug_struct("FilePermissions").field("mode", mode).finish();
}

Result Impl<sys::unix::fs::FileType, Debug>::fmt(const sys::unix::fs::FileType& t, Formatter& f) {
    const u16 mode = t.mode();
    return f.debug_struct("FileType").field("mode", mode).finish();
}

}  // namespace quon::fmt

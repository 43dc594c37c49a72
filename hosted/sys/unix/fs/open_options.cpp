/*
 * Turns the option switches into the flag word for `open`, refusing contradictory sets with
 * EINVAL. `flags` asks for the access mode first and the creation mode second, returns the first
 * error it meets, and otherwise joins both with O_CLOEXEC and the custom flags.
 */
#include "hosted/sys/unix/fs/open_options.hpp"

#include <cerrno>
#include <fcntl.h>

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::sys::unix::fs {

namespace {
[[gnu::cold]] io::Error invalid() { return io::Error::from_raw_os_error(EINVAL); }
}  // namespace

io::Result<i32> OpenOptions::get_access_mode() const {
    // Appending implies writing, so `write_` is not consulted: append alone gives O_WRONLY |
    // O_APPEND.
    if (append_) return Ok(i32{(read_ ? O_RDWR : O_WRONLY) | O_APPEND});
    if (read_ && write_) return Ok(i32{O_RDWR});
    if (read_) return Ok(i32{O_RDONLY});
    if (write_) return Ok(i32{O_WRONLY});
    return Err(invalid());
}

io::Result<i32> OpenOptions::get_creation_mode() const {
    if (!write_ && !append_) {
        if (truncate_ || create_ || create_new_) return Err(invalid());
    } else if (append_) {
        if (truncate_ && !create_new_) return Err(invalid());
    }
    // Tested first because it overrides the other two: O_EXCL makes an existing file an error, so
    // there is never old content to truncate.
    if (create_new_) return Ok(i32{O_CREAT | O_EXCL});
    if (create_ && truncate_) return Ok(i32{O_CREAT | O_TRUNC});
    if (create_) return Ok(i32{O_CREAT});
    if (truncate_) return Ok(i32{O_TRUNC});
    return Ok(i32{0});
}

io::Result<i32> OpenOptions::flags() const {
    io::Result<i32> access = get_access_mode();
    if (access.is_err()) return access;
    io::Result<i32> creation = get_creation_mode();
    if (creation.is_err()) return creation;
    // Access-mode bits among the custom flags are dropped, since OR-ing them in could change the
    // mode chosen above: O_RDWR | O_NOFOLLOW contributes only O_NOFOLLOW.
    return Ok(i32{O_CLOEXEC | access.value() | creation.value() | (custom_flags_ & ~O_ACCMODE)});
}

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

Result Impl<sys::unix::fs::OpenOptions, Debug>::fmt(const sys::unix::fs::OpenOptions& o, Formatter& f) {
    const bool read = o.read(), write = o.write(), append = o.append(), truncate = o.truncate(),
               create = o.create(), create_new = o.create_new();
    const i32 custom_flags = o.custom_flags();
    const u16 mode = o.mode();
    return f.debug_struct("OpenOptions")
        .field("read", read)
        .field("write", write)
        .field("append", append)
        .field("truncate", truncate)
        .field("create", create)
        .field("create_new", create_new)
        .field("custom_flags", custom_flags)
        .field("mode", mode)
        .finish();
}

}  // namespace quon::fmt

#include "hosted/sys/unix/fs/open_options.hpp"

#include <cerrno>
#include <fcntl.h>

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::sys::unix::fs {

namespace {

constexpr i32 INVALID = -1;  // no valid set of flags is -1: O_CLOEXEC alone is positive

[[gnu::cold]] io::Error invalid() { return io::Error::from_raw_os_error(EINVAL); }

io::Result<i32> checked(i32 flags) {
    if (flags == INVALID) [[unlikely]]
        return Err(invalid());
    return Ok(i32{flags});
}

}  // namespace

i32 OpenOptions::access_mode_or_invalid() const {
    if (append_) return (read_ ? O_RDWR : O_WRONLY) | O_APPEND;
    if (read_ && write_) return O_RDWR;
    if (read_) return O_RDONLY;
    if (write_) return O_WRONLY;
    return INVALID;
}

i32 OpenOptions::creation_mode_or_invalid() const {
    if (!write_ && !append_) {
        if (truncate_ || create_ || create_new_) return INVALID;
    } else if (append_) {
        if (truncate_ && !create_new_) return INVALID;
    }
    if (create_new_) return O_CREAT | O_EXCL;
    if (create_ && truncate_) return O_CREAT | O_TRUNC;
    if (create_) return O_CREAT;
    if (truncate_) return O_TRUNC;
    return 0;
}

i32 OpenOptions::flags_or_invalid() const {
    const i32 access = access_mode_or_invalid();
    if (access == INVALID) return INVALID;
    const i32 creation = creation_mode_or_invalid();
    if (creation == INVALID) return INVALID;
    return O_CLOEXEC | access | creation | (custom_flags_ & ~O_ACCMODE);
}

io::Result<i32> OpenOptions::get_access_mode() const { return checked(access_mode_or_invalid()); }

io::Result<i32> OpenOptions::get_creation_mode() const { return checked(creation_mode_or_invalid()); }

io::Result<i32> OpenOptions::flags() const { return checked(flags_or_invalid()); }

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

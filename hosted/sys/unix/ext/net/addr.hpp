// The address of a Unix-domain socket, and the conversion of a path into one.
//
// The record is this system's `sockaddr_un`: a 16-bit family and a 108-byte
// path. An address is unnamed when its length is that of the family alone
// or when the first path byte is 0 (an abstract name is shown as unnamed
// too); otherwise its pathname is the path bytes without the terminator the
// length counts. A socket bound to a name that fills all 108 bytes is
// reported with a length one past the record (the kernel counts a
// terminator that is not there); its pathname is then the 108 bytes, and
// nothing beyond the record is ever read.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"

namespace quon::sys::unix::ext::net {

namespace c = unix::net::c;

// The record for `path` and its length. A 0 byte in the path is
// `InvalidInput` "paths may not contain interior null bytes"; a path of 108
// bytes or more (no room for the terminator) is `InvalidInput` "path must be
// shorter than SUN_LEN". The length is 2 plus the path's bytes plus 1 for
// the terminator, or 2 for the empty path.
struct RawUnixAddr {
    c::sockaddr_un addr;
    c::socklen_t len;
};
io::Result<RawUnixAddr> sockaddr_un(path::Path path);

class SocketAddr {
public:
    // A returned length of 0 stands for an unnamed address (length 2);
    // otherwise a family other than AF_UNIX is `InvalidInput` "file
    // descriptor did not correspond to a Unix socket".
    static io::Result<SocketAddr> from_parts(const c::sockaddr_un& addr, c::socklen_t len);

    bool is_unnamed() const { return as_pathname().is_none(); }
    // The pathname, or none for an unnamed address.
    Option<path::Path> as_pathname() const;

    // The record and the length as the kernel reported them.
    const c::sockaddr_un& as_raw() const { return addr_; }
    c::socklen_t raw_len() const { return len_; }

private:
    SocketAddr(const c::sockaddr_un& addr, c::socklen_t len) : addr_(addr), len_(len) {}

    c::sockaddr_un addr_;
    c::socklen_t len_;
};

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

// `(unnamed)`, or the pathname as a quoted byte string followed by
// ` (pathname)`.
template <>
struct Impl<sys::unix::ext::net::SocketAddr, Debug> {
    static Result fmt(const sys::unix::ext::net::SocketAddr& addr, Formatter& f);
};

}  // namespace quon::fmt

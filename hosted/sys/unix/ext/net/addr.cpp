/*
 * Converts between paths and the kernel's Unix-domain address records. A path going out is
 * checked, then copied into a record with a matching length. A record coming in has its family
 * checked once, and is read back as a path only on demand, from the length kept beside it.
 */
#include "hosted/sys/unix/ext/net/addr.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/fmt/formatter.hpp"
#include "hosted/sys_common/bytestring.hpp"

namespace quon::sys::unix::ext::net {

namespace {

// The bytes of the record before the path.
constexpr c::socklen_t FAMILY_LEN = sizeof(c::sa_family_t);

}  // namespace

io::Result<RawUnixAddr> sockaddr_un(path::Path path) {
    RawUnixAddr raw{};
    raw.addr.sun_family = c::AF_UNIX;
    const Slice<const u8> bytes = path.as_bytes();
    for (const u8 b : bytes)
        if (b == 0) [[unlikely]]
            return Err(io::Error::new_(io::ErrorKind::InvalidInput, "paths may not contain interior null bytes"));
    if (bytes.len() >= c::SUN_PATH_LEN) [[unlikely]]
        return Err(io::Error::new_(io::ErrorKind::InvalidInput, "path must be shorter than SUN_LEN"));
    // The record starts zeroed and at most 107 bytes are copied, so the terminator is already in
    // place.
    if (!bytes.is_empty()) mem::copy(raw.addr.sun_path, bytes.data(), bytes.len());
    // A 5-byte path gives 2 + 5 + 1 = 8.
    raw.len = FAMILY_LEN + static_cast<c::socklen_t>(bytes.len()) + (bytes.is_empty() ? 0 : 1);
    return Ok(raw);
}

io::Result<SocketAddr> SocketAddr::from_parts(const c::sockaddr_un& addr, c::socklen_t len) {
    // Settled before the family check, because with length 0 the kernel need not have written the
    // family at all.
    if (len == 0) return Ok(SocketAddr(addr, FAMILY_LEN));
    if (addr.sun_family != c::AF_UNIX) [[unlikely]]
        return Err(io::Error::new_(io::ErrorKind::InvalidInput, "file descriptor did not correspond to a Unix socket"));
    return Ok(SocketAddr(addr, len));
}

Option<path::Path> SocketAddr::as_pathname() const {
    // The length is tested first: at 2 or less, the path bytes carry no meaning.
    if (len_ <= FAMILY_LEN || addr_.sun_path[0] == 0) return None;
    // The length counts a terminator; a name filling the whole path buffer
    // is reported one past the record and is cut back to it.
    usize n = len_ - FAMILY_LEN - 1;
    if (n > c::SUN_PATH_LEN) n = c::SUN_PATH_LEN;
    return Some(path::Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(addr_.sun_path), n)));
}

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

Result Impl<sys::unix::ext::net::SocketAddr, Debug>::fmt(const sys::unix::ext::net::SocketAddr& addr, Formatter& f) {
    const Option<path::Path> name = addr.as_pathname();
    if (name.is_none()) return f.write_str("(unnamed)");
    if (sys_common::bytestring::debug_fmt_bytestring(name.value().as_bytes(), f).is_err()) return err();
    return f.write_str(" (pathname)");
}

}  // namespace quon::fmt

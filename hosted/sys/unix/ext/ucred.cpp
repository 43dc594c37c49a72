/*
 * Reads the peer's credentials from a connected socket with one option query and repacks the
 * kernel record as a `UCred`, which the formatter prints field by field.
 */
#include "hosted/sys/unix/ext/ucred.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/option/option_debug.hpp"

namespace quon::sys::unix::ext::ucred {

namespace c = unix::net::c;

io::Result<UCred> peer_cred(const unix::net::Socket& socket) {
    c::ucred raw{0, 1, 1};
    io::Result<c::socklen_t> got = socket.getsockopt_raw(c::SOL_SOCKET, c::SO_PEERCRED, &raw, sizeof raw);
    if (got.is_err()) [[unlikely]]
        return Err(static_cast<io::Error&&>(got.error()));
    // A shorter answer would leave some initial values of `raw` in place, and they would pass for
    // real ids, so success alone is not enough.
    if (got.value() != sizeof raw) [[unlikely]]
        return Err(io::Error::new_(io::ErrorKind::Other, "peer credentials of unexpected size"));
    return Ok(UCred{raw.uid, raw.gid, Some(raw.pid)});
}

}  // namespace quon::sys::unix::ext::ucred

namespace quon::fmt {

Result Impl<sys::unix::ext::ucred::UCred, Debug>::fmt(const sys::unix::ext::ucred::UCred& cred, Formatter& f) {
    return f.debug_struct("UCred").field("uid", cred.uid).field("gid", cred.gid).field("pid", cred.pid).finish();
}

}  // namespace quon::fmt

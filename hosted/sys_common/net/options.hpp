// Integer socket options: the 32-bit value every option of the TCP and UDP
// types is, set and read through the platform `Socket`.
#pragma once

#include "base/core/types.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/net/socket.hpp"
#include "hosted/sys/unix/net/try.hpp"

namespace quon::sys_common::net {

inline io::Result<Unit> set_int(const sys::unix::net::Socket& s, int level, int option, int value) {
    return s.setsockopt<int>(level, option, value);
}
inline io::Result<Unit> set_bool(const sys::unix::net::Socket& s, int level, int option, bool value) {
    // The option travels as a full `int`, not as a one-byte `bool`.
    return s.setsockopt<int>(level, option, value ? 1 : 0);
}
// The default argument is evaluated at the call, so `loc` names the line that called this helper
// unless a caller passes its own.
inline io::Result<int> get_int(const sys::unix::net::Socket& s, int level, int option,
                               Location loc = Location::caller()) {
    return s.getsockopt<int>(level, option, loc);
}
inline io::Result<bool> get_bool(const sys::unix::net::Socket& s, int level, int option,
                                 Location loc = Location::caller()) {
    const int v = QUON_NET_TRY(s.getsockopt<int>(level, option, loc));
    // Nonzero values other than 1 count as true too.
    return Ok(v != 0);
}
inline io::Result<u32> get_u32(const sys::unix::net::Socket& s, int level, int option,
                               Location loc = Location::caller()) {
    const int v = QUON_NET_TRY(s.getsockopt<int>(level, option, loc));
    // The cast keeps the bits, so a negative value comes out large: -1 becomes 4294967295. No
    // range check reports it.
    return Ok(static_cast<u32>(v));
}

}  // namespace quon::sys_common::net

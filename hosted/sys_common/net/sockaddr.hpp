// Socket addresses between the library's types and the system's records.
//
// `sockaddr_to_addr` reads a record the system filled in (accept,
// getsockname, recvfrom, the resolver): AF_INET and AF_INET6 records are
// copied whole into a `SocketAddr`; a length shorter than the family's
// record panics with the length assertion; any other family is
// `InvalidInput` "invalid argument".
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "hosted/io/error.hpp"
#include "hosted/net/addr.hpp"

namespace quon::sys_common::net {

namespace c = sys::unix::net::c;

io::Result<quon::net::SocketAddr> sockaddr_to_addr(const c::sockaddr* addr, usize len);

inline io::Result<quon::net::SocketAddr> sockaddr_to_addr(const c::sockaddr_storage& storage, usize len) {
    return sockaddr_to_addr(reinterpret_cast<const c::sockaddr*>(&storage), len);
}

// The record of an address and its length, for the calls that take one.
inline const c::sockaddr* addr_ptr(const quon::net::SocketAddr& addr) {
    return static_cast<const c::sockaddr*>(addr.as_raw().addr);
}
inline c::socklen_t addr_len(const quon::net::SocketAddr& addr) { return addr.as_raw().len; }

// The socket family of an address.
int family_of(const quon::net::SocketAddr& addr);

}  // namespace quon::sys_common::net

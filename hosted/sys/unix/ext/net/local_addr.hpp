// The local or peer address of a Unix-domain socket: `getsockname` or
// `getpeername` into a zeroed record of the full size, then the address
// check of `SocketAddr::from_parts`.
#pragma once

#include "hosted/sys/unix/ext/net/addr.hpp"
#include "hosted/sys/unix/net/socket.hpp"

namespace quon::sys::unix::ext::net {

enum class Side : u8 { Local, Peer };

io::Result<SocketAddr> address_of(const unix::net::Socket& socket, Side side);

// The address check applied to a record `accept` or `recvfrom` filled in.
inline io::Result<SocketAddr> received_address(const c::sockaddr_un& addr, c::socklen_t len) {
    return SocketAddr::from_parts(addr, len);
}

}  // namespace quon::sys::unix::ext::net

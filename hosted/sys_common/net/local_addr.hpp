// The local or peer address of an IP socket: `getsockname` or `getpeername`
// into a zeroed 128-byte record, then `sockaddr_to_addr`.
#pragma once

#include "hosted/sys_common/net/sockaddr.hpp"
#include "hosted/sys/unix/net/socket.hpp"
#include "hosted/sys/unix/net/try.hpp"

namespace quon::sys_common::net {

inline io::Result<quon::net::SocketAddr> local_addr_of(const sys::unix::net::Socket& s) {
    c::sockaddr_storage storage{};
    c::socklen_t len = sizeof storage;
    (void)QUON_NET_TRY(s.socket_name(reinterpret_cast<c::sockaddr*>(&storage), &len));
    return sockaddr_to_addr(storage, len);
}

inline io::Result<quon::net::SocketAddr> peer_addr_of(const sys::unix::net::Socket& s) {
    c::sockaddr_storage storage{};
    c::socklen_t len = sizeof storage;
    (void)QUON_NET_TRY(s.peer_name(reinterpret_cast<c::sockaddr*>(&storage), &len));
    return sockaddr_to_addr(storage, len);
}

}  // namespace quon::sys_common::net

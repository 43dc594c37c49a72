/*
 * Wraps the inner socket's results in the public type: a success is moved into a `UdpSocket`, an
 * error passes through unchanged.
 */
#include "hosted/net/udp.hpp"

namespace quon::net {

using Inner = sys_common::net::UdpSocket;

io::Result<UdpSocket> UdpSocket::bind(const SocketAddr& addr) {
    return Inner::bind(addr).map([](Inner&& s) { return UdpSocket(static_cast<Inner&&>(s)); });
}

io::Result<UdpSocket> UdpSocket::try_clone() const {
    return duplicate().map([](Inner&& s) { return UdpSocket(static_cast<Inner&&>(s)); });
}

}  // namespace quon::net

// `UdpSocket`: a UDP socket, bound to a local address, optionally connected
// to one peer.
//
// All operations are const and may run from several threads at once. Sends
// pass MSG_NOSIGNAL. A datagram larger than the protocol allows (65,507
// bytes over IPv4, 65,527 over IPv6) is `EMSGSIZE`; a receive buffer shorter
// than the datagram cuts it.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/io/error.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/sys_common/net/udp.hpp"

namespace quon::net {

using sys_common::net::UdpRecvFrom;

class UdpSocket final : public sys_common::net::UdpSocket {
    using Inner = sys_common::net::UdpSocket;

public:
    explicit UdpSocket(Inner&& inner) : Inner(static_cast<Inner&&>(inner)) {}

    // A new socket bound to `addr` (port 0 takes a free port); no option is set.
    static io::Result<UdpSocket> bind(const SocketAddr& addr);

    io::Result<SocketAddr> local_addr() const { return socket_addr(); }
    using Inner::peer_addr;
    io::Result<UdpSocket> try_clone() const;

    using Inner::connect;
    using Inner::peek;
    using Inner::peek_from;
    using Inner::recv;
    using Inner::recv_from;
    using Inner::send;
    using Inner::send_to;

    using Inner::read_timeout;
    using Inner::set_read_timeout;
    using Inner::set_write_timeout;
    using Inner::write_timeout;

    using Inner::broadcast;
    using Inner::join_multicast_v4;
    using Inner::join_multicast_v6;
    using Inner::leave_multicast_v4;
    using Inner::leave_multicast_v6;
    using Inner::multicast_loop_v4;
    using Inner::multicast_loop_v6;
    using Inner::multicast_ttl_v4;
    using Inner::set_broadcast;
    using Inner::set_multicast_loop_v4;
    using Inner::set_multicast_loop_v6;
    using Inner::set_multicast_ttl_v4;
    using Inner::set_nonblocking;
    using Inner::set_ttl;
    using Inner::take_error;
    using Inner::ttl;

    const Inner& as_inner() const { return *this; }
    i32 as_raw_fd() const { return socket().raw(); }
};

}  // namespace quon::net

namespace quon::fmt {

// `UdpSocket { addr: 127.0.0.1:5000, fd: 3 }`.
template <>
struct Impl<net::UdpSocket, Debug> {
    static Result fmt(const net::UdpSocket& s, Formatter& f) {
        return Impl<sys_common::net::UdpSocket, Debug>::fmt(s.as_inner(), f);
    }
};

}  // namespace quon::fmt

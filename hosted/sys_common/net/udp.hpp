// The UDP socket on top of the platform `Socket`: creation, transfers,
// addresses, options and multicast membership. The public type of
// `net/udp.hpp` wraps this one.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/time/duration.hpp"
#include "hosted/io/error.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/net/ip.hpp"
#include "hosted/sys/unix/net/socket.hpp"

namespace quon::sys_common::net {

using sys::unix::net::Socket;

// A received datagram's length and its sender.
struct UdpRecvFrom {
    usize len;
    quon::net::SocketAddr addr;
};

class UdpSocket {
public:
    explicit UdpSocket(Socket&& socket) : inner_(static_cast<Socket&&>(socket)) {}

    // A new datagram socket of the address's family, bound; no option is set.
    static io::Result<UdpSocket> bind(const quon::net::SocketAddr& addr);

    const Socket& socket() const { return inner_; }
    Socket into_socket() && { return static_cast<Socket&&>(inner_); }

    io::Result<quon::net::SocketAddr> socket_addr() const;
    io::Result<quon::net::SocketAddr> peer_addr() const;
    // `recvfrom` with flags 0, resp. MSG_PEEK, into a 128-byte record.
    io::Result<UdpRecvFrom> recv_from(Slice<u8> buf) const;
    io::Result<UdpRecvFrom> peek_from(Slice<u8> buf) const;
    io::Result<usize> send_to(Slice<const u8> bytes, const quon::net::SocketAddr& addr) const;
    io::Result<UdpSocket> duplicate() const;

    io::Result<Unit> set_read_timeout(Option<time::Duration> timeout) const;
    io::Result<Unit> set_write_timeout(Option<time::Duration> timeout) const;
    io::Result<Option<time::Duration>> read_timeout() const;
    io::Result<Option<time::Duration>> write_timeout() const;

    io::Result<Unit> set_broadcast(bool broadcast) const;
    io::Result<bool> broadcast() const;
    io::Result<Unit> set_multicast_loop_v4(bool on) const;
    io::Result<bool> multicast_loop_v4() const;
    io::Result<Unit> set_multicast_ttl_v4(u32 ttl) const;
    io::Result<u32> multicast_ttl_v4() const;
    io::Result<Unit> set_multicast_loop_v6(bool on) const;
    io::Result<bool> multicast_loop_v6() const;
    io::Result<Unit> join_multicast_v4(quon::net::Ipv4Addr group, quon::net::Ipv4Addr interface) const;
    io::Result<Unit> leave_multicast_v4(quon::net::Ipv4Addr group, quon::net::Ipv4Addr interface) const;
    io::Result<Unit> join_multicast_v6(quon::net::Ipv6Addr group, u32 interface) const;
    io::Result<Unit> leave_multicast_v6(quon::net::Ipv6Addr group, u32 interface) const;
    io::Result<Unit> set_ttl(u32 ttl) const;
    io::Result<u32> ttl() const;
    io::Result<Option<io::Error>> take_error() const { return inner_.take_error(); }
    io::Result<Unit> set_nonblocking(bool nonblocking) const { return inner_.set_nonblocking(nonblocking); }

    // `recv` with flags 0, resp. MSG_PEEK; `send` to the connected peer.
    io::Result<usize> recv(Slice<u8> buf) const { return inner_.read(buf); }
    io::Result<usize> peek(Slice<u8> buf) const { return inner_.peek(buf); }
    io::Result<usize> send(Slice<const u8> bytes) const { return inner_.write(bytes); }
    // `connect`, repeated while interrupted.
    io::Result<Unit> connect(const quon::net::SocketAddr& addr) const;

private:
    io::Result<UdpRecvFrom> receive(Slice<u8> buf, bool peek) const;

    Socket inner_;
};

}  // namespace quon::sys_common::net

namespace quon::fmt {

// `UdpSocket { addr: 127.0.0.1:5000, fd: 3 }`.
template <>
struct Impl<sys_common::net::UdpSocket, Debug> {
    static Result fmt(const sys_common::net::UdpSocket& s, Formatter& f);
};

}  // namespace quon::fmt

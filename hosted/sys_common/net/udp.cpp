/*
 * Implements the datagram socket by handing each operation to the owned `Socket`, converting
 * addresses and options on the way. `bind` creates the socket. The sender-reporting receives share
 * one helper, while the multicast calls build the membership records that `setsockopt` takes. The
 * methods keep no state of their own, so after `connect` the kernel, not this object, remembers
 * the peer.
 */
#include "hosted/sys_common/net/udp.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "hosted/sys/unix/net/try.hpp"
#include "hosted/sys_common/net/local_addr.hpp"
#include "hosted/sys_common/net/options.hpp"
#include "hosted/sys_common/net/sockaddr.hpp"

namespace quon::sys_common::net {

using quon::net::Ipv4Addr;
using quon::net::Ipv6Addr;
using quon::net::SocketAddr;
using sys::unix::net::TimeoutKind;

namespace {

c::in_addr in_addr_of(Ipv4Addr a) {
    c::in_addr raw;
    const auto octets = a.octets();
    mem::copy(&raw.s_addr, octets.data(), 4);
    return raw;
}

// Unlike IPv4 membership, the interface is given by its index, stored as a plain host integer.
// Index 0 leaves the choice to the system.
c::ipv6_mreq ipv6_membership(Ipv6Addr group, u32 interface) {
    c::ipv6_mreq m{};
    const auto octets = group.octets();
    mem::copy(m.ipv6mr_multiaddr.bytes, octets.data(), 16);
    m.ipv6mr_interface = interface;
    return m;
}

}  // namespace

io::Result<UdpSocket> UdpSocket::bind(const SocketAddr& addr) {
    // The family must come from the same address that is bound below, since the kernel rejects a
    // mismatch.
    Socket socket = QUON_NET_TRY(Socket::new_raw(family_of(addr), c::SOCK_DGRAM));
    (void)QUON_NET_TRY(socket.bind(addr_ptr(addr), addr_len(addr)));
    return Ok(UdpSocket(static_cast<Socket&&>(socket)));
}

io::Result<SocketAddr> UdpSocket::socket_addr() const { return local_addr_of(inner_); }
io::Result<SocketAddr> UdpSocket::peer_addr() const { return peer_addr_of(inner_); }

// Shared body of `recv_from` and `peek_from`. The address is converted only after the transfer, so
// a conversion error is returned in place of the length even though `buf` may already be filled.
io::Result<UdpRecvFrom> UdpSocket::receive(Slice<u8> buf, bool peek) const {
    c::sockaddr_storage storage{};
    // In-out value: it goes in as the record's capacity and comes back as the size of the sender's
    // address, which the conversion below relies on.
    c::socklen_t len = sizeof storage;
    c::sockaddr* raw = reinterpret_cast<c::sockaddr*>(&storage);
    const usize n = QUON_NET_TRY(peek ? inner_.peek_from(buf, raw, &len) : inner_.recv_from(buf, raw, &len));
    const SocketAddr from = QUON_NET_TRY(sockaddr_to_addr(storage, len));
    return Ok(UdpRecvFrom{n, from});
}

io::Result<UdpRecvFrom> UdpSocket::recv_from(Slice<u8> buf) const { return receive(buf, false); }
io::Result<UdpRecvFrom> UdpSocket::peek_from(Slice<u8> buf) const { return receive(buf, true); }

io::Result<usize> UdpSocket::send_to(Slice<const u8> bytes, const SocketAddr& addr) const {
    return inner_.send_to(bytes, addr_ptr(addr), addr_len(addr));
}

io::Result<UdpSocket> UdpSocket::duplicate() const {
    Socket copy = QUON_NET_TRY(inner_.duplicate());
    return Ok(UdpSocket(static_cast<Socket&&>(copy)));
}

io::Result<Unit> UdpSocket::set_read_timeout(Option<time::Duration> timeout) const {
    return inner_.set_timeout(timeout, TimeoutKind::Read);
}
io::Result<Unit> UdpSocket::set_write_timeout(Option<time::Duration> timeout) const {
    return inner_.set_timeout(timeout, TimeoutKind::Write);
}
io::Result<Option<time::Duration>> UdpSocket::read_timeout() const { return inner_.timeout(TimeoutKind::Read); }
io::Result<Option<time::Duration>> UdpSocket::write_timeout() const { return inner_.timeout(TimeoutKind::Write); }

// Must be switched on before `send_to` targets a broadcast address; otherwise the kernel refuses
// the send.
io::Result<Unit> UdpSocket::set_broadcast(bool broadcast) const {
    return set_bool(inner_, c::SOL_SOCKET, c::SO_BROADCAST, broadcast);
}
io::Result<bool> UdpSocket::broadcast() const { return get_bool(inner_, c::SOL_SOCKET, c::SO_BROADCAST); }
io::Result<Unit> UdpSocket::set_multicast_loop_v4(bool on) const {
    return set_bool(inner_, c::IPPROTO_IP, c::IP_MULTICAST_LOOP, on);
}
io::Result<bool> UdpSocket::multicast_loop_v4() const { return get_bool(inner_, c::IPPROTO_IP, c::IP_MULTICAST_LOOP); }
// Applies to multicast datagrams only; `set_ttl` covers unicast ones.
io::Result<Unit> UdpSocket::set_multicast_ttl_v4(u32 ttl) const {
    return set_int(inner_, c::IPPROTO_IP, c::IP_MULTICAST_TTL, static_cast<int>(ttl));
}
io::Result<u32> UdpSocket::multicast_ttl_v4() const { return get_u32(inner_, c::IPPROTO_IP, c::IP_MULTICAST_TTL); }
io::Result<Unit> UdpSocket::set_multicast_loop_v6(bool on) const {
    return set_bool(inner_, c::IPPROTO_IPV6, c::IPV6_MULTICAST_LOOP, on);
}
io::Result<bool> UdpSocket::multicast_loop_v6() const {
    return get_bool(inner_, c::IPPROTO_IPV6, c::IPV6_MULTICAST_LOOP);
}

io::Result<Unit> UdpSocket::join_multicast_v4(Ipv4Addr group, Ipv4Addr interface) const {
    const c::ip_mreq m{in_addr_of(group), in_addr_of(interface)};
    return inner_.setsockopt(c::IPPROTO_IP, c::IP_ADD_MEMBERSHIP, m);
}
io::Result<Unit> UdpSocket::leave_multicast_v4(Ipv4Addr group, Ipv4Addr interface) const {
    // Give the same pair as when joining, so that the kernel finds the membership.
    const c::ip_mreq m{in_addr_of(group), in_addr_of(interface)};
    return inner_.setsockopt(c::IPPROTO_IP, c::IP_DROP_MEMBERSHIP, m);
}
io::Result<Unit> UdpSocket::join_multicast_v6(Ipv6Addr group, u32 interface) const {
    return inner_.setsockopt(c::IPPROTO_IPV6, c::IPV6_JOIN_GROUP, ipv6_membership(group, interface));
}
io::Result<Unit> UdpSocket::leave_multicast_v6(Ipv6Addr group, u32 interface) const {
    return inner_.setsockopt(c::IPPROTO_IPV6, c::IPV6_LEAVE_GROUP, ipv6_membership(group, interface));
}

io::Result<Unit> UdpSocket::set_ttl(u32 ttl) const {
    return set_int(inner_, c::IPPROTO_IP, c::IP_TTL, static_cast<int>(ttl));
}
io::Result<u32> UdpSocket::ttl() const { return get_u32(inner_, c::IPPROTO_IP, c::IP_TTL); }

// No handshake takes place: this fixes the default destination for `send` and limits reception to
// that peer.
io::Result<Unit> UdpSocket::connect(const SocketAddr& addr) const {
    return inner_.connect(addr_ptr(addr), addr_len(addr));
}

}  // namespace quon::sys_common::net

namespace quon::fmt {

Result Impl<sys_common::net::UdpSocket, Debug>::fmt(const sys_common::net::UdpSocket& s, Formatter& f) {
    DebugStruct builder = f.debug_struct("UdpSocket");
    io::Result<net::SocketAddr> local = s.socket_addr();
    // A failed address lookup drops the field instead of failing the formatting.
    if (local.is_ok()) builder.field("addr", local.value());
    const i32 fd = s.socket().raw();
    return builder.field("fd", fd).finish();
}

}  // namespace quon::fmt

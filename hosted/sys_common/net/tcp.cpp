/*
 * Builds TCP streams and listeners on the platform `Socket`. The constructors create a socket of
 * the address's family, run the system calls on it and, once those succeed, move it into the
 * returned object. Later calls work on that owned socket, with options going through the integer
 * helpers and addresses through the shared record conversion. The Debug forms at the end query the
 * live socket, so printing makes system calls.
 */
#include "hosted/sys_common/net/tcp.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "hosted/sys/unix/net/shutdown.hpp"
#include "hosted/sys/unix/net/try.hpp"
#include "hosted/sys_common/net/local_addr.hpp"
#include "hosted/sys_common/net/options.hpp"
#include "hosted/sys_common/net/sockaddr.hpp"

namespace quon::sys_common::net {

using quon::net::SocketAddr;
using sys::unix::net::TimeoutKind;

namespace {
// The queue length asked for in `listen`: how many connections may wait for `accept`.
constexpr int BACKLOG = 128;
}

// ---- TcpStream ----

io::Result<TcpStream> TcpStream::connect(const SocketAddr& addr) {
    // The local owns the descriptor from here on, so an early return on a failed connect closes
    // it.
    Socket socket = QUON_NET_TRY(Socket::new_raw(family_of(addr), c::SOCK_STREAM));
    (void)QUON_NET_TRY(socket.connect(addr_ptr(addr), addr_len(addr)));
    return Ok(TcpStream(static_cast<Socket&&>(socket)));
}

io::Result<TcpStream> TcpStream::connect_timeout(const SocketAddr& addr, time::Duration timeout) {
    // Same steps as `connect`, except that the platform call receives the limit. The timeout
    // covers this connect and is not stored for later reads or writes.
    Socket socket = QUON_NET_TRY(Socket::new_raw(family_of(addr), c::SOCK_STREAM));
    (void)QUON_NET_TRY(socket.connect_timeout(addr_ptr(addr), addr_len(addr), timeout));
    return Ok(TcpStream(static_cast<Socket&&>(socket)));
}

io::Result<Unit> TcpStream::set_read_timeout(Option<time::Duration> timeout) const {
    return inner_.set_timeout(timeout, TimeoutKind::Read);
}
io::Result<Unit> TcpStream::set_write_timeout(Option<time::Duration> timeout) const {
    return inner_.set_timeout(timeout, TimeoutKind::Write);
}
io::Result<Option<time::Duration>> TcpStream::read_timeout() const { return inner_.timeout(TimeoutKind::Read); }
io::Result<Option<time::Duration>> TcpStream::write_timeout() const { return inner_.timeout(TimeoutKind::Write); }

// Asks the system at each call; no address is remembered from `connect` or `accept`.
io::Result<SocketAddr> TcpStream::peer_addr() const { return peer_addr_of(inner_); }
io::Result<SocketAddr> TcpStream::socket_addr() const { return local_addr_of(inner_); }

io::Result<Unit> TcpStream::shutdown(quon::net::Shutdown how) const {
    return inner_.shutdown(sys::unix::net::shutdown_how(how));
}

io::Result<TcpStream> TcpStream::duplicate() const {
    // The copy is a `Socket` of its own, so the two streams each close their own descriptor.
    Socket copy = QUON_NET_TRY(inner_.duplicate());
    return Ok(TcpStream(static_cast<Socket&&>(copy)));
}

io::Result<Unit> TcpStream::set_nodelay(bool nodelay) const {
    return set_bool(inner_, c::IPPROTO_TCP, c::TCP_NODELAY, nodelay);
}
io::Result<bool> TcpStream::nodelay() const { return get_bool(inner_, c::IPPROTO_TCP, c::TCP_NODELAY); }
// The level is the IPv4 one whatever the socket's family. The value is not range-checked here:
// above 2147483647 the cast turns it negative, and the system judges the result.
io::Result<Unit> TcpStream::set_ttl(u32 ttl) const {
    return set_int(inner_, c::IPPROTO_IP, c::IP_TTL, static_cast<int>(ttl));
}
io::Result<u32> TcpStream::ttl() const { return get_u32(inner_, c::IPPROTO_IP, c::IP_TTL); }

// ---- TcpListener ----

io::Result<TcpListener> TcpListener::bind(const SocketAddr& addr) {
    // The order matters: the option must be set before the address is claimed, and the socket must
    // be bound before it listens, or the system would pick a port itself. A failure at any step
    // returns that error and drops the socket.
    Socket socket = QUON_NET_TRY(Socket::new_raw(family_of(addr), c::SOCK_STREAM));
    // Before `bind`: a port whose last connections are still closing down
    // can be taken again at once.
    (void)QUON_NET_TRY(set_int(socket, c::SOL_SOCKET, c::SO_REUSEADDR, 1));
    (void)QUON_NET_TRY(socket.bind(addr_ptr(addr), addr_len(addr)));
    (void)QUON_NET_TRY(socket.listen(BACKLOG));
    return Ok(TcpListener(static_cast<Socket&&>(socket)));
}

io::Result<SocketAddr> TcpListener::socket_addr() const { return local_addr_of(inner_); }

io::Result<TcpAccepted> TcpListener::accept() const {
    c::sockaddr_storage storage{};
    // Goes in as the room available and comes back as the length of the peer's address, which the
    // conversion below checks against the family's record.
    c::socklen_t len = sizeof storage;
    Socket socket = QUON_NET_TRY(inner_.accept(reinterpret_cast<c::sockaddr*>(&storage), &len));
    // On failure `socket` closes the new connection as it goes.
    const SocketAddr from = QUON_NET_TRY(sockaddr_to_addr(storage, len));
    // `from` is a value of its own, so it stays valid after `storage` is gone.
    return Ok(TcpAccepted{TcpStream(static_cast<Socket&&>(socket)), from});
}

io::Result<TcpListener> TcpListener::duplicate() const {
    Socket copy = QUON_NET_TRY(inner_.duplicate());
    return Ok(TcpListener(static_cast<Socket&&>(copy)));
}

io::Result<Unit> TcpListener::set_ttl(u32 ttl) const {
    return set_int(inner_, c::IPPROTO_IP, c::IP_TTL, static_cast<int>(ttl));
}
io::Result<u32> TcpListener::ttl() const { return get_u32(inner_, c::IPPROTO_IP, c::IP_TTL); }
// Concerns IPv6 sockets: true limits the listener to IPv6 traffic, false also admits IPv4 peers
// through mapped addresses.
io::Result<Unit> TcpListener::set_only_v6(bool only_v6) const {
    return set_bool(inner_, c::IPPROTO_IPV6, c::IPV6_V6ONLY, only_v6);
}
io::Result<bool> TcpListener::only_v6() const { return get_bool(inner_, c::IPPROTO_IPV6, c::IPV6_V6ONLY); }

}  // namespace quon::sys_common::net

namespace quon::fmt {

Result Impl<sys_common::net::TcpStream, Debug>::fmt(const sys_common::net::TcpStream& s, Formatter& f) {
    DebugStruct builder = f.debug_struct("TcpStream");
    io::Result<net::SocketAddr> local = s.socket_addr();
    // A failed address query leaves the field out and does not fail the formatting. A stream that
    // is no longer connected can thus print with `fd` and without `peer`.
    if (local.is_ok()) builder.field("addr", local.value());
    io::Result<net::SocketAddr> peer = s.peer_addr();
    if (peer.is_ok()) builder.field("peer", peer.value());
    const i32 fd = s.socket().raw();
    return builder.field("fd", fd).finish();
}

// Has no `peer` field, since a listening socket is not connected to anyone.
Result Impl<sys_common::net::TcpListener, Debug>::fmt(const sys_common::net::TcpListener& l, Formatter& f) {
    DebugStruct builder = f.debug_struct("TcpListener");
    io::Result<net::SocketAddr> local = l.socket_addr();
    if (local.is_ok()) builder.field("addr", local.value());
    const i32 fd = l.socket().raw();
    return builder.field("fd", fd).finish();
}

}  // namespace quon::fmt

/*
 * Wraps a datagram socket in typed calls that take paths and give back checked addresses. Calls
 * that name a socket by path first turn it into a raw record, then hand that record and its length
 * to the owned socket; receives go the other way, from a record the kernel filled to a checked
 * address. Each step that fails returns its error at once, and the remaining calls pass straight
 * through to the socket.
 */
#include "hosted/sys/unix/ext/net/datagram.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "hosted/sys/unix/ext/net/local_addr.hpp"
#include "hosted/sys/unix/net/shutdown.hpp"
#include "hosted/sys/unix/net/try.hpp"

namespace quon::sys::unix::ext::net {

using unix::net::Socket;
using unix::net::TimeoutKind;

io::Result<UnixDatagram> UnixDatagram::bind(path::Path path) {
    // The path is converted before the socket is made, so a path that is too long or holds a 0
    // byte fails without opening a descriptor.
    const RawUnixAddr addr = QUON_NET_TRY(sockaddr_un(path));
    Socket socket = QUON_NET_TRY(Socket::new_raw(c::AF_UNIX, c::SOCK_DGRAM));
    (void)QUON_NET_TRY(socket.bind(reinterpret_cast<const c::sockaddr*>(&addr.addr), addr.len));
    // The cast moves the descriptor into the result, which is its sole owner from here on. On the
    // earlier error returns the local `socket` still owns it and closes it.
    return Ok(UnixDatagram(static_cast<Socket&&>(socket)));
}

io::Result<UnixDatagram> UnixDatagram::unbound() {
    Socket socket = QUON_NET_TRY(Socket::new_raw(c::AF_UNIX, c::SOCK_DGRAM));
    return Ok(UnixDatagram(static_cast<Socket&&>(socket)));
}

io::Result<UnixDatagramPair> UnixDatagram::pair() {
    unix::net::SocketPair ends = QUON_NET_TRY(Socket::new_pair(c::AF_UNIX, c::SOCK_DGRAM));
    return Ok(UnixDatagramPair{UnixDatagram(static_cast<Socket&&>(ends.first)),
                               UnixDatagram(static_cast<Socket&&>(ends.second))});
}

io::Result<Unit> UnixDatagram::connect(path::Path path) const {
    const RawUnixAddr addr = QUON_NET_TRY(sockaddr_un(path));
    return socket_.connect(reinterpret_cast<const c::sockaddr*>(&addr.addr), addr.len);
}

io::Result<UnixDatagram> UnixDatagram::try_clone() const {
    Socket copy = QUON_NET_TRY(socket_.duplicate());
    // Both objects refer to the same underlying socket, so a timeout, non-blocking mode or
    // shutdown applied through one also affects the other, while each closes its own descriptor.
    return Ok(UnixDatagram(static_cast<Socket&&>(copy)));
}

io::Result<SocketAddr> UnixDatagram::local_addr() const { return address_of(socket_, Side::Local); }
io::Result<SocketAddr> UnixDatagram::peer_addr() const { return address_of(socket_, Side::Peer); }

io::Result<UnixRecvFrom> UnixDatagram::receive(Slice<u8> buf, bool peek) const {
    c::sockaddr_un addr{};
    // Goes in as the room in `addr` and comes back as the length of the sender's address, so it
    // has to be set anew for each receive.
    c::socklen_t len = sizeof addr;
    c::sockaddr* raw = reinterpret_cast<c::sockaddr*>(&addr);
    // One call takes at most one datagram. A 10-byte datagram read into a 4-byte `buf` gives n =
    // 4, and the other 6 bytes are discarded unless this is a peek, which leaves the whole
    // datagram queued.
    const usize n = QUON_NET_TRY(peek ? socket_.peek_from(buf, raw, &len) : socket_.recv_from(buf, raw, &len));
    SocketAddr from = QUON_NET_TRY(received_address(addr, len));
    return Ok(UnixRecvFrom{n, from});
}

io::Result<UnixRecvFrom> UnixDatagram::recv_from(Slice<u8> buf) const { return receive(buf, false); }
io::Result<UnixRecvFrom> UnixDatagram::peek_from(Slice<u8> buf) const { return receive(buf, true); }

io::Result<usize> UnixDatagram::send_to(Slice<const u8> bytes, path::Path path) const {
    const RawUnixAddr addr = QUON_NET_TRY(sockaddr_un(path));
    return socket_.send_to(bytes, reinterpret_cast<const c::sockaddr*>(&addr.addr), addr.len);
}

io::Result<Unit> UnixDatagram::set_read_timeout(Option<time::Duration> timeout) const {
    return socket_.set_timeout(timeout, TimeoutKind::Read);
}
io::Result<Unit> UnixDatagram::set_write_timeout(Option<time::Duration> timeout) const {
    return socket_.set_timeout(timeout, TimeoutKind::Write);
}
io::Result<Option<time::Duration>> UnixDatagram::read_timeout() const { return socket_.timeout(TimeoutKind::Read); }
io::Result<Option<time::Duration>> UnixDatagram::write_timeout() const { return socket_.timeout(TimeoutKind::Write); }
io::Result<Unit> UnixDatagram::set_nonblocking(bool nonblocking) const { return socket_.set_nonblocking(nonblocking); }
io::Result<Option<io::Error>> UnixDatagram::take_error() const { return socket_.take_error(); }
io::Result<Unit> UnixDatagram::shutdown(quon::net::Shutdown how) const {
    return socket_.shutdown(unix::net::shutdown_how(how));
}

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

// Formatting asks the kernel for both addresses. A failed query leaves its field out instead of
// failing the output, which is how an unconnected socket comes to print without "peer".
Result Impl<sys::unix::ext::net::UnixDatagram, Debug>::fmt(const sys::unix::ext::net::UnixDatagram& d, Formatter& f) {
    DebugStruct builder = f.debug_struct("UnixDatagram");
    const i32 fd = d.as_raw_fd();
    builder.field("fd", fd);
    io::Result<sys::unix::ext::net::SocketAddr> local = d.local_addr();
    if (local.is_ok()) builder.field("local", local.value());
    io::Result<sys::unix::ext::net::SocketAddr> peer = d.peer_addr();
    if (peer.is_ok()) builder.field("peer", peer.value());
    return builder.finish();
}

}  // namespace quon::fmt

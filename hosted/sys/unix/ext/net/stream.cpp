/*
 * Makes Unix-domain streams and forwards their operations to the socket they own. The factories
 * first obtain a socket, then move it into the stream as the last step, so an early error return
 * leaves the local socket to clean up after itself. Address and credential queries go to shared
 * helpers, while timeouts, flags and shutdown go straight to the socket. Debug output calls back
 * into the address queries.
 */
#include "hosted/sys/unix/ext/net/stream.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "hosted/sys/unix/ext/net/local_addr.hpp"
#include "hosted/sys/unix/net/shutdown.hpp"
#include "hosted/sys/unix/net/try.hpp"

namespace quon::sys::unix::ext::net {

using unix::net::Socket;
using unix::net::TimeoutKind;

io::Result<UnixStream> UnixStream::connect(path::Path path) {
    const RawUnixAddr addr = QUON_NET_TRY(sockaddr_un(path));
    // The path is converted before this line, so a path that is rejected never costs a descriptor.
    Socket socket = QUON_NET_TRY(Socket::new_raw(c::AF_UNIX, c::SOCK_STREAM));
    (void)QUON_NET_TRY(socket.connect(reinterpret_cast<const c::sockaddr*>(&addr.addr), addr.len));
    return Ok(UnixStream(static_cast<Socket&&>(socket)));
}

io::Result<UnixStreamPair> UnixStream::pair() {
    unix::net::SocketPair ends = QUON_NET_TRY(Socket::new_pair(c::AF_UNIX, c::SOCK_STREAM));
    // Each end is moved out separately; afterwards the two streams own the descriptors and `ends`
    // is only an emptied holder.
    return Ok(UnixStreamPair{UnixStream(static_cast<Socket&&>(ends.first)), UnixStream(static_cast<Socket&&>(ends.second))});
}

io::Result<UnixStream> UnixStream::try_clone() const {
    Socket copy = QUON_NET_TRY(socket_.duplicate());
    return Ok(UnixStream(static_cast<Socket&&>(copy)));
}

io::Result<SocketAddr> UnixStream::local_addr() const { return address_of(socket_, Side::Local); }
io::Result<SocketAddr> UnixStream::peer_addr() const { return address_of(socket_, Side::Peer); }
io::Result<UCred> UnixStream::peer_cred() const { return ucred::peer_cred(socket_); }

io::Result<Unit> UnixStream::set_read_timeout(Option<time::Duration> timeout) const {
    // One socket call serves both directions, and the kind picks which. Reads and writes therefore
    // keep independent timeouts.
    return socket_.set_timeout(timeout, TimeoutKind::Read);
}
io::Result<Unit> UnixStream::set_write_timeout(Option<time::Duration> timeout) const {
    return socket_.set_timeout(timeout, TimeoutKind::Write);
}
io::Result<Option<time::Duration>> UnixStream::read_timeout() const { return socket_.timeout(TimeoutKind::Read); }
io::Result<Option<time::Duration>> UnixStream::write_timeout() const { return socket_.timeout(TimeoutKind::Write); }
io::Result<Unit> UnixStream::set_nonblocking(bool nonblocking) const { return socket_.set_nonblocking(nonblocking); }
io::Result<Option<io::Error>> UnixStream::take_error() const { return socket_.take_error(); }
io::Result<Unit> UnixStream::shutdown(quon::net::Shutdown how) const {
    return socket_.shutdown(unix::net::shutdown_how(how));
}

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

Result Impl<sys::unix::ext::net::UnixStream, Debug>::fmt(const sys::unix::ext::net::UnixStream& s, Formatter& f) {
    DebugStruct builder = f.debug_struct("UnixStream");
    const i32 fd = s.as_raw_fd();
    builder.field("fd", fd);
    // Formatting queries the system for both addresses. A failed query drops its field and is not
    // turned into a formatting error, so a stream whose peer is gone can still be printed.
    io::Result<sys::unix::ext::net::SocketAddr> local = s.local_addr();
    if (local.is_ok()) builder.field("local", local.value());
    io::Result<sys::unix::ext::net::SocketAddr> peer = s.peer_addr();
    if (peer.is_ok()) builder.field("peer", peer.value());
    return builder.finish();
}

}  // namespace quon::fmt

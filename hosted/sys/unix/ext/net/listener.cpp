/*
 * Accepts stream connections on a socket bound to a path. Binding runs the whole sequence of
 * address, socket, bind and listen, so a listener obtained that way is ready to accept. Each
 * accepted connection becomes a stream with its own descriptor, paired with the peer's checked
 * address, and the iterator repeats that accept and keeps only the stream.
 */
#include "hosted/sys/unix/ext/net/listener.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "hosted/sys/unix/ext/net/local_addr.hpp"
#include "hosted/sys/unix/net/try.hpp"

namespace quon::sys::unix::ext::net {

using unix::net::Socket;

namespace {
// Passed to `listen` as the limit on connections waiting to be accepted.
constexpr int BACKLOG = 128;
}

io::Result<UnixListener> UnixListener::bind(path::Path path) {
    const RawUnixAddr addr = QUON_NET_TRY(sockaddr_un(path));
    Socket socket = QUON_NET_TRY(Socket::new_raw(c::AF_UNIX, c::SOCK_STREAM));
    (void)QUON_NET_TRY(socket.bind(reinterpret_cast<const c::sockaddr*>(&addr.addr), addr.len));
    (void)QUON_NET_TRY(socket.listen(BACKLOG));
    return Ok(UnixListener(static_cast<Socket&&>(socket)));
}

io::Result<UnixAccepted> UnixListener::accept() const {
    c::sockaddr_un addr{};
    c::socklen_t len = sizeof addr;
    Socket socket = QUON_NET_TRY(socket_.accept(reinterpret_cast<c::sockaddr*>(&addr), &len));
    // On failure `socket` closes the new connection as it goes.
    SocketAddr from = QUON_NET_TRY(received_address(addr, len));
    // Ownership moves to the stream only once the address has passed its check.
    return Ok(UnixAccepted{UnixStream(static_cast<Socket&&>(socket)), from});
}

// The iterator accepts through this listener, which must therefore outlive it.
Incoming UnixListener::incoming() const { return Incoming(*this); }

io::Result<UnixListener> UnixListener::try_clone() const {
    Socket copy = QUON_NET_TRY(socket_.duplicate());
    return Ok(UnixListener(static_cast<Socket&&>(copy)));
}

io::Result<SocketAddr> UnixListener::local_addr() const { return address_of(socket_, Side::Local); }
io::Result<Unit> UnixListener::set_nonblocking(bool nonblocking) const { return socket_.set_nonblocking(nonblocking); }
io::Result<Option<io::Error>> UnixListener::take_error() const { return socket_.take_error(); }

// Never returns none: a failed accept becomes an error item and the following call tries again, so
// a loop ends only when the caller leaves it. On a non-blocking listener with nothing pending,
// each call yields an error at once.
Option<io::Result<UnixStream>> Incoming::next() {
    io::Result<UnixAccepted> got = listener_->accept();
    if (got.is_err()) return Some(io::Result<UnixStream>(Err(static_cast<io::Error&&>(got.error()))));
    return Some(io::Result<UnixStream>(Ok(static_cast<UnixStream&&>(got.value().stream))));
}

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

Result Impl<sys::unix::ext::net::UnixListener, Debug>::fmt(const sys::unix::ext::net::UnixListener& l, Formatter& f) {
    DebugStruct builder = f.debug_struct("UnixListener");
    const i32 fd = l.as_raw_fd();
    builder.field("fd", fd);
    io::Result<sys::unix::ext::net::SocketAddr> local = l.local_addr();
    if (local.is_ok()) builder.field("local", local.value());
    return builder.finish();
}

Result Impl<sys::unix::ext::net::Incoming, Debug>::fmt(const sys::unix::ext::net::Incoming& i, Formatter& f) {
    return f.debug_struct("Incoming").field("listener", i.listener()).finish();
}

}  // namespace quon::fmt

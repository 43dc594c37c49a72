/*
 * Wraps the inner sockets of `sys_common` in the public TCP types. Each constructor-like call runs
 * the inner operation and, on success, moves the resulting socket into the public type, while
 * errors pass through `map` untouched. `Incoming` builds on `TcpListener::accept`, one call per
 * item.
 */
#include "hosted/net/tcp.hpp"

#include "base/fmt/builders.hpp"
#include "hosted/sys/unix/net/try.hpp"

namespace quon::net {

using Stream = sys_common::net::TcpStream;
using Listener = sys_common::net::TcpListener;

io::Result<TcpStream> TcpStream::connect(const SocketAddr& addr) {
    return Stream::connect(addr).map([](Stream&& s) { return TcpStream(static_cast<Stream&&>(s)); });
}

io::Result<TcpStream> TcpStream::connect_timeout(const SocketAddr& addr, time::Duration timeout) {
    return Stream::connect_timeout(addr, timeout).map([](Stream&& s) { return TcpStream(static_cast<Stream&&>(s)); });
}

io::Result<TcpStream> TcpStream::try_clone() const {
    return duplicate().map([](Stream&& s) { return TcpStream(static_cast<Stream&&>(s)); });
}

io::Result<TcpListener> TcpListener::bind(const SocketAddr& addr) {
    return Listener::bind(addr).map([](Listener&& l) { return TcpListener(static_cast<Listener&&>(l)); });
}

io::Result<TcpListener> TcpListener::try_clone() const {
    return duplicate().map([](Listener&& l) { return TcpListener(static_cast<Listener&&>(l)); });
}

io::Result<TcpAccepted> TcpListener::accept() const {
    sys_common::net::TcpAccepted got = QUON_NET_TRY(Inner::accept());
    return Ok(TcpAccepted{TcpStream(static_cast<Stream&&>(got.stream)), got.addr});
}

// The result keeps a pointer to this listener, which must therefore outlive it and stay in place.
Incoming TcpListener::incoming() const { return Incoming(*this); }

Option<io::Result<TcpStream>> Incoming::next() {
    io::Result<TcpAccepted> got = listener_->accept();
    // A failed accept is an item too and does not end the sequence, so a loop over it must choose
    // for itself when to stop.
    if (got.is_err()) return Some(io::Result<TcpStream>(Err(static_cast<io::Error&&>(got.error()))));
    // Only the stream is moved out; the peer address is dropped with `got`.
    return Some(io::Result<TcpStream>(Ok(static_cast<TcpStream&&>(got.value().stream))));
}

}  // namespace quon::net

namespace quon::fmt {

Result Impl<net::Incoming, Debug>::fmt(const net::Incoming& i, Formatter& f) {
    return f.debug_struct("Incoming").field("listener", i.listener()).finish();
}

}  // namespace quon::fmt

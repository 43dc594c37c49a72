// `UnixListener`: a Unix-domain stream socket bound to a path and listening,
// and `Incoming`, the endless sequence of its connections.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/ext/net/addr.hpp"
#include "hosted/sys/unix/ext/net/stream.hpp"
#include "hosted/sys/unix/net/socket.hpp"

namespace quon::sys::unix::ext::net {

class Incoming;

// A connection taken from a listener and the address it came from.
struct UnixAccepted {
    UnixStream stream;
    SocketAddr addr;
};

class UnixListener {
public:
    explicit UnixListener(unix::net::Socket&& socket) : socket_(static_cast<unix::net::Socket&&>(socket)) {}

    // A new stream socket bound to `path`, listening with a backlog of 128.
    static io::Result<UnixListener> bind(path::Path path);

    // Waits for a connection (`accept`, repeated while interrupted); the new
    // stream is close-on-exec and blocking. An address that fails the check
    // closes the new stream and gives the error.
    io::Result<UnixAccepted> accept() const;
    // Connections, one `accept` each, without their addresses.
    Incoming incoming() const;

    io::Result<UnixListener> try_clone() const;
    io::Result<SocketAddr> local_addr() const;
    io::Result<Unit> set_nonblocking(bool nonblocking) const;
    io::Result<Option<io::Error>> take_error() const;

    const unix::net::Socket& as_inner() const { return socket_; }
    i32 as_raw_fd() const { return socket_.raw(); }

private:
    unix::net::Socket socket_;
};

class Incoming {
public:
    explicit Incoming(const UnixListener& listener) : listener_(&listener) {}

    // Never none: every item is the outcome of one `accept`.
    Option<io::Result<UnixStream>> next();

    const UnixListener& listener() const { return *listener_; }

private:
    const UnixListener* listener_;
};

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

// `UnixListener { fd: 3, local: "/tmp/s" (pathname) }`.
template <>
struct Impl<sys::unix::ext::net::UnixListener, Debug> {
    static Result fmt(const sys::unix::ext::net::UnixListener& l, Formatter& f);
};
// `Incoming { listener: UnixListener { .. } }`.
template <>
struct Impl<sys::unix::ext::net::Incoming, Debug> {
    static Result fmt(const sys::unix::ext::net::Incoming& i, Formatter& f);
};

}  // namespace quon::fmt

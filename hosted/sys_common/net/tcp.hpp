// The TCP stream and listener on top of the platform `Socket`: creation,
// addresses and options. The public types of `net/tcp.hpp` wrap these.
//
// Every option is a 32-bit integer (booleans are true when not 0); a getter
// whose returned length is not 4 panics with the equality assertion.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/time/duration.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/net/shutdown.hpp"
#include "hosted/sys/unix/net/socket.hpp"

namespace quon::sys_common::net {

using sys::unix::net::Socket;

class TcpStream {
public:
    explicit TcpStream(Socket&& socket) : inner_(static_cast<Socket&&>(socket)) {}

    // A new stream socket of the address's family, connected (`connect`
    // repeated while interrupted).
    static io::Result<TcpStream> connect(const quon::net::SocketAddr& addr);
    // The same, waiting at most `timeout` for the connection.
    static io::Result<TcpStream> connect_timeout(const quon::net::SocketAddr& addr, time::Duration timeout);

    const Socket& socket() const { return inner_; }
    Socket into_socket() && { return static_cast<Socket&&>(inner_); }

    io::Result<Unit> set_read_timeout(Option<time::Duration> timeout) const;
    io::Result<Unit> set_write_timeout(Option<time::Duration> timeout) const;
    io::Result<Option<time::Duration>> read_timeout() const;
    io::Result<Option<time::Duration>> write_timeout() const;

    io::Result<usize> peek(Slice<u8> buf) const { return inner_.peek(buf); }
    io::Result<usize> read(Slice<u8> buf) const { return inner_.read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
    io::Result<usize> write(Slice<const u8> bytes) const { return inner_.write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) const { return inner_.write_vectored(bufs); }

    io::Result<quon::net::SocketAddr> peer_addr() const;
    io::Result<quon::net::SocketAddr> socket_addr() const;
    io::Result<Unit> shutdown(quon::net::Shutdown how) const;
    io::Result<TcpStream> duplicate() const;

    io::Result<Unit> set_nodelay(bool nodelay) const;
    io::Result<bool> nodelay() const;
    io::Result<Unit> set_ttl(u32 ttl) const;
    io::Result<u32> ttl() const;
    io::Result<Option<io::Error>> take_error() const { return inner_.take_error(); }
    io::Result<Unit> set_nonblocking(bool nonblocking) const { return inner_.set_nonblocking(nonblocking); }

private:
    Socket inner_;
};

// A connection taken from a listener and the address it came from.
struct TcpAccepted;

class TcpListener {
public:
    explicit TcpListener(Socket&& socket) : inner_(static_cast<Socket&&>(socket)) {}

    // A new stream socket with SO_REUSEADDR set, bound, listening with a
    // backlog of 128.
    static io::Result<TcpListener> bind(const quon::net::SocketAddr& addr);

    const Socket& socket() const { return inner_; }
    Socket into_socket() && { return static_cast<Socket&&>(inner_); }

    io::Result<quon::net::SocketAddr> socket_addr() const;
    // `accept` into a zeroed 128-byte record. An address that does not
    // convert closes the new socket and gives the error.
    io::Result<TcpAccepted> accept() const;
    io::Result<TcpListener> duplicate() const;

    io::Result<Unit> set_ttl(u32 ttl) const;
    io::Result<u32> ttl() const;
    io::Result<Unit> set_only_v6(bool only_v6) const;
    io::Result<bool> only_v6() const;
    io::Result<Option<io::Error>> take_error() const { return inner_.take_error(); }
    io::Result<Unit> set_nonblocking(bool nonblocking) const { return inner_.set_nonblocking(nonblocking); }

private:
    Socket inner_;
};

struct TcpAccepted {
    TcpStream stream;
    quon::net::SocketAddr addr;
};

}  // namespace quon::sys_common::net

namespace quon::fmt {

// `TcpStream { addr: 127.0.0.1:5000, peer: 127.0.0.1:40000, fd: 3 }`; an
// address that cannot be read is left out.
template <>
struct Impl<sys_common::net::TcpStream, Debug> {
    static Result fmt(const sys_common::net::TcpStream& s, Formatter& f);
};
// `TcpListener { addr: 127.0.0.1:5000, fd: 3 }`.
template <>
struct Impl<sys_common::net::TcpListener, Debug> {
    static Result fmt(const sys_common::net::TcpListener& l, Formatter& f);
};

}  // namespace quon::fmt

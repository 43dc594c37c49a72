// `UnixDatagram`: a Unix-domain datagram socket, bound to a path or unnamed,
// connected or not.
//
// Sends are `send` and `sendto` with MSG_NOSIGNAL. A connected socket whose
// peer has gone gets `ConnectionRefused` from its next send.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/time/duration.hpp"
#include "hosted/io/error.hpp"
#include "hosted/net/shutdown.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/ext/net/addr.hpp"
#include "hosted/sys/unix/net/socket.hpp"

namespace quon::sys::unix::ext::net {

struct UnixDatagramPair;

// A received datagram's length and its sender.
struct UnixRecvFrom {
    usize len;
    SocketAddr addr;
};

class UnixDatagram {
public:
    explicit UnixDatagram(unix::net::Socket&& socket) : socket_(static_cast<unix::net::Socket&&>(socket)) {}

    // A new datagram socket bound to `path`.
    static io::Result<UnixDatagram> bind(path::Path path);
    // A new datagram socket with no name.
    static io::Result<UnixDatagram> unbound();
    // Two connected, unnamed datagram sockets.
    static io::Result<UnixDatagramPair> pair();

    // Sets the only peer: `send` goes there and only its datagrams arrive.
    io::Result<Unit> connect(path::Path path) const;

    io::Result<UnixDatagram> try_clone() const;
    io::Result<SocketAddr> local_addr() const;
    io::Result<SocketAddr> peer_addr() const;

    // `recvfrom` with flags 0, resp. MSG_PEEK, and the sender's checked address.
    io::Result<UnixRecvFrom> recv_from(Slice<u8> buf) const;
    io::Result<UnixRecvFrom> peek_from(Slice<u8> buf) const;
    // `recv` with flags 0, resp. MSG_PEEK.
    io::Result<usize> recv(Slice<u8> buf) const { return socket_.read(buf); }
    io::Result<usize> peek(Slice<u8> buf) const { return socket_.peek(buf); }
    // To the connected peer.
    io::Result<usize> send(Slice<const u8> bytes) const { return socket_.write(bytes); }
    // To the socket bound at `path`.
    io::Result<usize> send_to(Slice<const u8> bytes, path::Path path) const;

    io::Result<Unit> set_read_timeout(Option<time::Duration> timeout) const;
    io::Result<Unit> set_write_timeout(Option<time::Duration> timeout) const;
    io::Result<Option<time::Duration>> read_timeout() const;
    io::Result<Option<time::Duration>> write_timeout() const;
    io::Result<Unit> set_nonblocking(bool nonblocking) const;
    io::Result<Option<io::Error>> take_error() const;
    io::Result<Unit> shutdown(quon::net::Shutdown how) const;

    const unix::net::Socket& as_inner() const { return socket_; }
    i32 as_raw_fd() const { return socket_.raw(); }

private:
    io::Result<UnixRecvFrom> receive(Slice<u8> buf, bool peek) const;

    unix::net::Socket socket_;
};

struct UnixDatagramPair {
    UnixDatagram first;
    UnixDatagram second;
};

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

// `UnixDatagram { fd: 3, local: (unnamed) }`, with "peer" when connected.
template <>
struct Impl<sys::unix::ext::net::UnixDatagram, Debug> {
    static Result fmt(const sys::unix::ext::net::UnixDatagram& d, Formatter& f);
};

}  // namespace quon::fmt

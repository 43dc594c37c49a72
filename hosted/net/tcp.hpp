// TCP: `TcpStream`, a connected stream socket, and `TcpListener`, a socket
// that accepts connections, with `Incoming`, the endless sequence of them.
//
// Each operation takes one resolved `SocketAddr`; trying every address of
// a name (`to_socket_addrs`) in turn is left to the caller. All operations
// are const and may run from several threads at once on one socket; no lock
// is taken. A stream is blocking unless `set_nonblocking(true)` was called,
// and so is every accepted stream. Writes never raise SIGPIPE: a write to a
// closed peer is `BrokenPipe`. Every socket is close-on-exec.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/time/duration.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/write.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/net/shutdown.hpp"
#include "hosted/sys_common/net/tcp.hpp"

namespace quon::net {

class TcpStream final : public sys_common::net::TcpStream, public io::Read, public io::Write {
    using Inner = sys_common::net::TcpStream;

public:
    explicit TcpStream(Inner&& inner) : Inner(static_cast<Inner&&>(inner)) {}

    // A new socket of the address's family, connected (`connect`, repeated
    // while interrupted).
    static io::Result<TcpStream> connect(const SocketAddr& addr);
    // A non-blocking connect and a wait of at most `timeout` for it: `TimedOut`
    // "connection timed out" when it elapses; a zero `timeout` is
    // `InvalidInput` "cannot set a 0 duration timeout", but only once the
    // attempt is known to be in progress (one that succeeds or fails at once
    // gives that outcome). The stream is blocking afterwards.
    static io::Result<TcpStream> connect_timeout(const SocketAddr& addr, time::Duration timeout);

    io::Result<SocketAddr> local_addr() const { return socket_addr(); }
    using Inner::peer_addr;
    using Inner::shutdown;
    // A second handle to the same socket (a close-on-exec duplicate).
    io::Result<TcpStream> try_clone() const;

    // None: no time-out. A zero duration is `InvalidInput` "cannot set a 0
    // duration timeout"; the kernel rounds a time-out up to its own tick, so
    // reading it back may give more than was set.
    using Inner::read_timeout;
    using Inner::set_read_timeout;
    using Inner::set_write_timeout;
    using Inner::write_timeout;

    using Inner::nodelay;
    using Inner::peek;
    using Inner::set_nodelay;
    using Inner::set_nonblocking;
    using Inner::set_ttl;
    using Inner::take_error;
    using Inner::ttl;

    // The transfers through a shared reference (`recv`, `readv`; `send` and
    // `sendmsg` with MSG_NOSIGNAL) and the stream interfaces.
    using Inner::read;
    using Inner::read_vectored;
    using Inner::write;
    using Inner::write_vectored;
    io::Result<Unit> flush() const { return Ok(); }
    bool is_read_vectored() const override { return true; }
    bool is_write_vectored() const override { return true; }
    io::Initializer initializer() const override { return io::Initializer::nop(); }

    io::Result<usize> read(Slice<u8> buf) override { return Inner::read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) override { return Inner::read_vectored(bufs); }
    io::Result<usize> write(Slice<const u8> bytes) override { return Inner::write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) override { return Inner::write_vectored(bufs); }
    io::Result<Unit> flush() override { return Ok(); }

    const Inner& as_inner() const { return *this; }
    i32 as_raw_fd() const { return socket().raw(); }
};

class Incoming;
struct TcpAccepted;

class TcpListener final : public sys_common::net::TcpListener {
    using Inner = sys_common::net::TcpListener;

public:
    explicit TcpListener(Inner&& inner) : Inner(static_cast<Inner&&>(inner)) {}

    // A new socket with SO_REUSEADDR, bound to `addr` and listening with a
    // backlog of 128. Port 0 takes a free port; `local_addr` tells which.
    static io::Result<TcpListener> bind(const SocketAddr& addr);

    io::Result<SocketAddr> local_addr() const { return socket_addr(); }
    io::Result<TcpListener> try_clone() const;
    // Waits for a connection and returns it with the peer's address.
    io::Result<TcpAccepted> accept() const;
    // Connections, one `accept` each, without their addresses.
    Incoming incoming() const;

    using Inner::only_v6;
    using Inner::set_nonblocking;
    using Inner::set_only_v6;
    using Inner::set_ttl;
    using Inner::take_error;
    using Inner::ttl;

    const Inner& as_inner() const { return *this; }
    i32 as_raw_fd() const { return socket().raw(); }
};

struct TcpAccepted {
    TcpStream stream;
    SocketAddr addr;
};

class Incoming {
public:
    explicit Incoming(const TcpListener& listener) : listener_(&listener) {}

    // Never none: every item is the outcome of one `accept`.
    Option<io::Result<TcpStream>> next();

    const TcpListener& listener() const { return *listener_; }

private:
    const TcpListener* listener_;
};

}  // namespace quon::net

namespace quon::fmt {

// `TcpStream { addr: 127.0.0.1:5000, peer: 127.0.0.1:40000, fd: 3 }`, an
// address that cannot be read left out.
template <>
struct Impl<net::TcpStream, Debug> {
    static Result fmt(const net::TcpStream& s, Formatter& f) {
        return Impl<sys_common::net::TcpStream, Debug>::fmt(s.as_inner(), f);
    }
};
// `TcpListener { addr: 127.0.0.1:5000, fd: 3 }`.
template <>
struct Impl<net::TcpListener, Debug> {
    static Result fmt(const net::TcpListener& l, Formatter& f) {
        return Impl<sys_common::net::TcpListener, Debug>::fmt(l.as_inner(), f);
    }
};
// `Incoming { listener: TcpListener { .. } }`.
template <>
struct Impl<net::Incoming, Debug> {
    static Result fmt(const net::Incoming& i, Formatter& f);
};

}  // namespace quon::fmt

// `UnixStream`: a connected Unix-domain stream socket.
//
// Reads are `recv` (`readv` when vectored); writes are `send` and `sendmsg`
// with MSG_NOSIGNAL, so a write to a closed peer returns `BrokenPipe`
// instead of raising SIGPIPE. All operations are const and may run from
// several threads at once; the stream is also an `io::Read` and `io::Write`.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/time/duration.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/write.hpp"
#include "hosted/net/shutdown.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/ext/net/addr.hpp"
#include "hosted/sys/unix/ext/ucred.hpp"
#include "hosted/sys/unix/net/socket.hpp"

namespace quon::sys::unix::ext::net {

using ucred::UCred;

struct UnixStreamPair;

class UnixStream final : public io::Read, public io::Write {
public:
    explicit UnixStream(unix::net::Socket&& socket) : socket_(static_cast<unix::net::Socket&&>(socket)) {}

    // A new stream socket connected to `path` (see `sockaddr_un` for the
    // path's errors, which come before any call).
    static io::Result<UnixStream> connect(path::Path path);
    // Two connected, unnamed streams.
    static io::Result<UnixStreamPair> pair();

    io::Result<UnixStream> try_clone() const;
    io::Result<SocketAddr> local_addr() const;
    io::Result<SocketAddr> peer_addr() const;
    io::Result<UCred> peer_cred() const;

    io::Result<Unit> set_read_timeout(Option<time::Duration> timeout) const;
    io::Result<Unit> set_write_timeout(Option<time::Duration> timeout) const;
    io::Result<Option<time::Duration>> read_timeout() const;
    io::Result<Option<time::Duration>> write_timeout() const;
    io::Result<Unit> set_nonblocking(bool nonblocking) const;
    io::Result<Option<io::Error>> take_error() const;
    io::Result<Unit> shutdown(quon::net::Shutdown how) const;

    io::Result<usize> peek(Slice<u8> buf) const { return socket_.peek(buf); }
    io::Result<usize> read(Slice<u8> buf) const { return socket_.read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) const { return socket_.read_vectored(bufs); }
    io::Result<usize> write(Slice<const u8> bytes) const { return socket_.write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) const { return socket_.write_vectored(bufs); }
    io::Result<Unit> flush() const { return Ok(); }

    io::Result<usize> read(Slice<u8> buf) override { return socket_.read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) override { return socket_.read_vectored(bufs); }
    bool is_read_vectored() const override { return true; }
    io::Initializer initializer() const override { return io::Initializer::nop(); }
    io::Result<usize> write(Slice<const u8> bytes) override { return socket_.write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) override { return socket_.write_vectored(bufs); }
    bool is_write_vectored() const override { return true; }
    io::Result<Unit> flush() override { return Ok(); }

    const unix::net::Socket& as_inner() const { return socket_; }
    i32 as_raw_fd() const { return socket_.raw(); }

private:
    unix::net::Socket socket_;
};

struct UnixStreamPair {
    UnixStream first;
    UnixStream second;
};

}  // namespace quon::sys::unix::ext::net

namespace quon::fmt {

// `UnixStream { fd: 3, local: (unnamed), peer: "/tmp/s" (pathname) }`; an
// address that cannot be read is left out.
template <>
struct Impl<sys::unix::ext::net::UnixStream, Debug> {
    static Result fmt(const sys::unix::ext::net::UnixStream& s, Formatter& f);
};

}  // namespace quon::fmt

// `Socket`: one owned socket descriptor and the calls made on it, for the
// TCP, UDP and Unix-domain types above.
//
// Platform choices of this system, made here once:
//   - Writes never raise SIGPIPE. There is no per-socket option for that
//     here, so every `send`, `sendto` and `sendmsg` passes MSG_NOSIGNAL and
//     a write to a closed peer returns EPIPE instead. That covers accepted
//     and paired sockets too, and a caller that never set SIGPIPE to be
//     ignored. Vectored writes are therefore `sendmsg`, not `writev`.
//   - Every socket is close-on-exec from its creation (SOCK_CLOEXEC on
//     `socket`, `socketpair` and `accept4`), so a fork and exec in another
//     thread can never inherit it, and creating one is one call.
//   - An accepted socket is blocking, whatever the listener is.
//
// Transfers are const (the kernel keeps the state): several threads may use
// one socket at once through shared references. Single transfers pass at
// most `FileDesc::READ_LIMIT` bytes, vectored ones at most
// `FileDesc::MAX_IOV` slices.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/num.hpp"
#include "base/option/option.hpp"
#include "base/panicking/assert.hpp"
#include "base/slice/slice.hpp"
#include "base/time/duration.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/read.hpp"
#include "hosted/sys/unix/fd.hpp"

namespace quon::sys::unix::net {

class Socket;

// Both ends of a connected pair.
struct SocketPair;

// Which time-out an option call is about.
enum class TimeoutKind : u8 { Read, Write };

class Socket {
public:
    explicit Socket(FileDesc&& fd) : fd_(static_cast<FileDesc&&>(fd)) {}
    Socket(Socket&&) noexcept = default;
    Socket& operator=(Socket&&) noexcept = default;

    // `socket(family, type | SOCK_CLOEXEC, 0)`.
    static io::Result<Socket> new_raw(int family, int type);
    // `socketpair` of close-on-exec ends; nothing stays open on failure.
    static io::Result<SocketPair> new_pair(int family, int type);

    // `connect`, repeated while interrupted. A blocking connect called
    // again after EINTR waits for the attempt already under way here.
    io::Result<Unit> connect(const c::sockaddr* addr, c::socklen_t len) const;
    // Non-blocking connect, then a wait of at most `timeout` for it to
    // finish; the socket is blocking again afterwards. A zero `timeout`
    // fails only once the attempt is known to be in progress.
    io::Result<Unit> connect_timeout(const c::sockaddr* addr, c::socklen_t len, time::Duration timeout) const;
    io::Result<Unit> bind(const c::sockaddr* addr, c::socklen_t len) const;
    io::Result<Unit> listen(int backlog) const;
    // `accept4`, repeated while interrupted, into `storage` of `*len` bytes
    // (`*len` becomes the address length the kernel reported).
    io::Result<Socket> accept(c::sockaddr* storage, c::socklen_t* len) const;
    // The local, resp. peer address into `storage` of `*len` bytes.
    io::Result<Unit> socket_name(c::sockaddr* storage, c::socklen_t* len) const;
    io::Result<Unit> peer_name(c::sockaddr* storage, c::socklen_t* len) const;

    // `recv` with flags 0, resp. MSG_PEEK; `readv`.
    io::Result<usize> read(Slice<u8> buf) const;
    io::Result<usize> peek(Slice<u8> buf) const;
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) const;
    bool is_read_vectored() const { return true; }
    io::Initializer initializer() const { return io::Initializer::nop(); }
    // `recvfrom` with flags 0, resp. MSG_PEEK; the sender's address goes into
    // `storage` as for `accept`.
    io::Result<usize> recv_from(Slice<u8> buf, c::sockaddr* storage, c::socklen_t* len) const;
    io::Result<usize> peek_from(Slice<u8> buf, c::sockaddr* storage, c::socklen_t* len) const;

    // `send`, `sendmsg` and `sendto`, all with MSG_NOSIGNAL.
    io::Result<usize> write(Slice<const u8> bytes) const;
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) const;
    bool is_write_vectored() const { return true; }
    io::Result<usize> send_to(Slice<const u8> bytes, const c::sockaddr* addr, c::socklen_t len) const;

    // None clears the time-out; a zero duration is `InvalidInput` "cannot
    // set a 0 duration timeout"; anything else is sent as a `timeval` of
    // whole seconds (at most the largest 64-bit signed value) and
    // microseconds, at least 1 µs.
    io::Result<Unit> set_timeout(Option<time::Duration> timeout, TimeoutKind kind) const;
    // What the kernel holds (in its own granularity); none for {0, 0}.
    io::Result<Option<time::Duration>> timeout(TimeoutKind kind) const;

    // `shutdown(fd, how)` with one of `c::SHUT_RD`, `SHUT_WR`, `SHUT_RDWR`.
    io::Result<Unit> shutdown(int how) const;
    // `ioctl(FIONBIO)` with 1 or 0.
    io::Result<Unit> set_nonblocking(bool nonblocking) const;
    // The pending error (SO_ERROR), cleared by reading it; none for 0.
    io::Result<Option<io::Error>> take_error() const;
    // A close-on-exec duplicate of the descriptor.
    io::Result<Socket> duplicate() const;

    // `setsockopt` of a value of type T.
    template <class T>
    io::Result<Unit> setsockopt(int level, int option, const T& value) const {
        return setsockopt_raw(level, option, &value, sizeof(T));
    }
    // `getsockopt` into a zeroed T. Panics with the equality assertion when
    // the kernel's length is not the size of T.
    template <class T>
    io::Result<T> getsockopt(int level, int option, Location loc = Location::caller()) const {
        T value{};
        io::Result<c::socklen_t> got = getsockopt_raw(level, option, &value, sizeof(T));
        if (got.is_err()) [[unlikely]]
            return Err(static_cast<io::Error&&>(got.error()));
        assert_eq(usize{got.value()}, sizeof(T), loc);
        return Ok(value);
    }
    io::Result<Unit> setsockopt_raw(int level, int option, const void* value, c::socklen_t len) const;
    // Returns the length the kernel wrote.
    io::Result<c::socklen_t> getsockopt_raw(int level, int option, void* value, c::socklen_t len) const;

    const FileDesc& as_inner() const { return fd_; }
    i32 raw() const { return fd_.raw(); }
    FileDesc into_inner() && { return static_cast<FileDesc&&>(fd_); }

private:
    FileDesc fd_;
};

struct SocketPair {
    Socket first;
    Socket second;
};

}  // namespace quon::sys::unix::net

/*
 * Performs socket operations as single system calls on one owned descriptor and turns a -1 result
 * into an io::Error. Byte counts are capped on the way in and converted by transferred(), while
 * calls that yield nothing go through unit(). Connecting and accepting are repeated on
 * interruption through cvt_r, but an interrupted send or receive goes back to the caller. The
 * timed connect is the one multi-step path: it starts the attempt in non-blocking mode, restores
 * blocking mode, polls against a deadline and then reads the socket's pending error.
 */
#include "hosted/sys/unix/net/socket.hpp"

#include "hosted/sys/unix/calls/net.hpp"

#include <cerrno>

#include "hosted/sys/unix/cvt.hpp"
#include "hosted/sys/unix/net/try.hpp"
#include "hosted/time/instant.hpp"

namespace quon::sys::unix::net {

namespace {

// A longer buffer is not an error: the call covers its first READ_LIMIT bytes, and the returned
// count tells the caller how far it got.
usize clamp_len(usize len) { return len < FileDesc::READ_LIMIT ? len : FileDesc::READ_LIMIT; }
usize clamp_iov(usize count) { return count < FileDesc::MAX_IOV ? count : FileDesc::MAX_IOV; }

// The cast to unsigned runs only on the success path of the map, so a -1 can never turn into a
// huge byte count.
io::Result<usize> transferred(isize result) {
    return cvt_check(result).map([](isize n) { return static_cast<usize>(n); });
}

io::Result<Unit> unit(int result) {
    // The error number is read straight after the call, before anything else can overwrite it.
    if (result == -1) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok();
}

[[gnu::cold]] io::Error zero_timeout() { return io::Error::new_(io::ErrorKind::InvalidInput, "cannot set a 0 duration timeout"); }

int option_of(TimeoutKind kind) { return kind == TimeoutKind::Read ? SO_RCVTIMEO : SO_SNDTIMEO; }

// The milliseconds left for one `poll`: whole seconds × 1000 plus the whole
// milliseconds of the fraction, saturating; at least 1, at most the largest
// 32-bit signed value.
int poll_millis(time::Duration left) {
    // For example, 2.5 s gives 2000 + 500 = 2500, and 300 µs gives 0, which is then raised to 1.
    u64 ms = 0;
    if (__builtin_mul_overflow(left.as_secs(), u64{1000}, &ms)) ms = ~u64{0};
    if (__builtin_add_overflow(ms, u64{left.subsec_millis()}, &ms)) ms = ~u64{0};
    // A wait of 0 makes poll return at once, so connect_timeout would spin through its last
    // fraction of a millisecond.
    if (ms == 0) ms = 1;
    // Without the cap the cast to int could go negative, which poll takes as waiting without
    // limit. A capped wait merely ends early, and the caller's loop polls again.
    constexpr u64 MAX_MS = 0x7FFF'FFFF;
    return static_cast<int>(ms < MAX_MS ? ms : MAX_MS);
}

}  // namespace

io::Result<Socket> Socket::new_raw(int family, int type) {
    const int fd = QUON_NET_TRY(cvt_check(unix::socket(family, type | SOCK_CLOEXEC, 0)));
    return Ok(Socket(FileDesc(fd)));
}

io::Result<SocketPair> Socket::new_pair(int family, int type) {
    int fds[2] = {-1, -1};
    (void)QUON_NET_TRY(cvt_check(unix::socketpair(family, type | SOCK_CLOEXEC, 0, fds)));
    // The descriptors get their owners only here, after the early return for a failed call, so the
    // -1 placeholders are never wrapped.
    return Ok(SocketPair{Socket(FileDesc(fds[0])), Socket(FileDesc(fds[1]))});
}

io::Result<Unit> Socket::connect(const c::sockaddr* addr, c::socklen_t len) const {
    (void)QUON_NET_TRY(cvt_r([&] { return unix::connect(raw(), addr, len); }));
    return Ok();
}

io::Result<Unit> Socket::connect_timeout(const c::sockaddr* addr, c::socklen_t len, time::Duration timeout) const {
    (void)QUON_NET_TRY(set_nonblocking(true));
    const int r = unix::connect(raw(), addr, len);
    // The error number is taken before the switch back can overwrite it.
    Option<io::Error> failed = None;
    if (r == -1) failed = Some(io::Error::last_os_error());
    (void)QUON_NET_TRY(set_nonblocking(false));

    // A connection made at once returns before the time-out is looked at, so even a zero time-out
    // succeeds in that case.
    if (failed.is_none()) return Ok();
    // The raw number is compared because decode_error_kind puts EINPROGRESS under Other, together
    // with unrelated errors.
    if (failed.value().raw_os_error() != Option<i32>(Some(EINPROGRESS))) return Err(static_cast<io::Error&&>(failed.value()));
    if (timeout.is_zero()) return Err(zero_timeout());

    // The clock starts after the connect call has returned, so the time-out covers the waiting and
    // not the call itself.
    const time::Instant start = time::Instant::now();
    for (;;) {
        // One reading serves both the test and the subtraction below, so the time left is always
        // above zero when it is computed.
        const time::Duration elapsed = start.elapsed();
        if (elapsed >= timeout) return Err(io::Error::new_(io::ErrorKind::TimedOut, "connection timed out"));
        ::pollfd watch{raw(), POLLOUT, 0};
        const int ready = unix::poll(&watch, 1, poll_millis(timeout - elapsed));
        if (ready == -1) {
            // An interrupted poll goes back to the top of the loop so that the time left is worked
            // out afresh. Repeating it with the old wait would let frequent signals stretch the
            // time-out.
            io::Error e = io::Error::last_os_error();
            if (e.kind() == io::ErrorKind::Interrupted) continue;
            return Err(static_cast<io::Error&&>(e));
        }
        // The wait ran out, perhaps only because poll_millis capped it or dropped a fraction of a
        // millisecond. The deadline test at the top decides whether the time-out has really
        // passed.
        if (ready == 0) continue;
        // A failed attempt wakes the wait with POLLERR, and on this kernel
        // POLLHUP as well; either bit means the attempt is over without a
        // connection, so neither may be read as success.
        if ((watch.revents & (POLLHUP | POLLERR)) != 0) {
            // Poll reports only that the attempt ended; the reason, such as ECONNREFUSED, has to
            // be fetched from SO_ERROR.
            Option<io::Error> pending = QUON_NET_TRY(take_error());
            if (pending.is_some()) return Err(static_cast<io::Error&&>(pending.value()));
            return Err(io::Error::new_(io::ErrorKind::Other, "no error set after POLLHUP"));
        }
        return Ok();
    }
}

io::Result<Unit> Socket::bind(const c::sockaddr* addr, c::socklen_t len) const {
    return unit(unix::bind(raw(), addr, len));
}

io::Result<Unit> Socket::listen(int backlog) const { return unit(unix::listen(raw(), backlog)); }

io::Result<Socket> Socket::accept(c::sockaddr* storage, c::socklen_t* len) const {
    const int fd = QUON_NET_TRY(cvt_r([&] { return unix::accept4(raw(), storage, len, SOCK_CLOEXEC); }));
    return Ok(Socket(FileDesc(fd)));
}

io::Result<Unit> Socket::socket_name(c::sockaddr* storage, c::socklen_t* len) const {
    return unit(unix::getsockname(raw(), storage, len));
}

io::Result<Unit> Socket::peer_name(c::sockaddr* storage, c::socklen_t* len) const {
    return unit(unix::getpeername(raw(), storage, len));
}

io::Result<usize> Socket::read(Slice<u8> buf) const {
    return transferred(unix::recv(raw(), buf.data(), clamp_len(buf.len()), 0));
}

io::Result<usize> Socket::peek(Slice<u8> buf) const {
    // MSG_PEEK leaves the data queued, so the next read returns the same bytes again.
    return transferred(unix::recv(raw(), buf.data(), clamp_len(buf.len()), MSG_PEEK));
}

io::Result<usize> Socket::read_vectored(Slice<io::IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }

io::Result<usize> Socket::recv_from(Slice<u8> buf, c::sockaddr* storage, c::socklen_t* len) const {
    return transferred(unix::recvfrom(raw(), buf.data(), clamp_len(buf.len()), 0, storage, len));
}

io::Result<usize> Socket::peek_from(Slice<u8> buf, c::sockaddr* storage, c::socklen_t* len) const {
    return transferred(unix::recvfrom(raw(), buf.data(), clamp_len(buf.len()), MSG_PEEK, storage, len));
}

io::Result<usize> Socket::write(Slice<const u8> bytes) const {
    return transferred(unix::send(raw(), bytes.data(), clamp_len(bytes.len()), MSG_NOSIGNAL));
}

io::Result<usize> Socket::write_vectored(Slice<const io::IoSlice> bufs) const {
    ::msghdr message{};
    // `IoSlice` has the layout of `iovec` (checked beside `FileDesc`).
    message.msg_iov = reinterpret_cast<::iovec*>(const_cast<io::IoSlice*>(bufs.data()));
    // Slices past MAX_IOV are left out of this call, and the returned count covers only what was
    // sent, so the caller must send the rest itself.
    message.msg_iovlen = clamp_iov(bufs.len());
    return transferred(unix::sendmsg(raw(), &message, MSG_NOSIGNAL));
}

io::Result<usize> Socket::send_to(Slice<const u8> bytes, const c::sockaddr* addr, c::socklen_t len) const {
    return transferred(unix::sendto(raw(), bytes.data(), clamp_len(bytes.len()), MSG_NOSIGNAL, addr, len));
}

io::Result<Unit> Socket::set_timeout(Option<time::Duration> timeout, TimeoutKind kind) const {
    // To the kernel {0, 0} means no time-out, so None needs no further work and falls through to
    // the option call.
    c::timeval tv{0, 0};
    if (timeout.is_some()) {
        const time::Duration d = timeout.value();
        // Sent as it is, a zero duration would become {0, 0} and remove the time-out, the opposite
        // of a very short wait.
        if (d.is_zero()) return Err(zero_timeout());
        constexpr u64 MAX_SECS = 0x7FFF'FFFF'FFFF'FFFF;
        tv.tv_sec = static_cast<i64>(d.as_secs() < MAX_SECS ? d.as_secs() : MAX_SECS);
        tv.tv_usec = static_cast<i64>(d.subsec_micros());
        // A duration below 1 µs, say 500 ns, truncates to {0, 0} as well; rounding it up keeps the
        // time-out in force.
        if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
    }
    return unit(unix::setsockopt_timeval(raw(), option_of(kind), tv));
}

io::Result<Option<time::Duration>> Socket::timeout(TimeoutKind kind) const {
    const c::timeval tv = QUON_NET_TRY(getsockopt<c::timeval>(SOL_SOCKET, option_of(kind)));
    // The reverse of set_timeout: {0, 0} is reported as None and never as a zero duration.
    if (tv.tv_sec == 0 && tv.tv_usec == 0) return Ok(Option<time::Duration>(None));
    return Ok(Option<time::Duration>(
        Some(time::Duration(static_cast<u64>(tv.tv_sec), static_cast<u32>(tv.tv_usec * 1000)))));
}

io::Result<Unit> Socket::shutdown(int how) const { return unit(unix::shutdown(raw(), how)); }

io::Result<Unit> Socket::set_nonblocking(bool nonblocking) const {
    int value = nonblocking ? 1 : 0;
    return unit(unix::ioctl(raw(), FIONBIO, &value));
}

io::Result<Option<io::Error>> Socket::take_error() const {
    const int code = QUON_NET_TRY(getsockopt<int>(SOL_SOCKET, SO_ERROR));
    if (code == 0) return Ok(Option<io::Error>(None));
    return Ok(Option<io::Error>(Some(io::Error::from_raw_os_error(code))));
}

io::Result<Socket> Socket::duplicate() const {
    FileDesc copy = QUON_NET_TRY(fd_.duplicate());
    return Ok(Socket(static_cast<FileDesc&&>(copy)));
}

io::Result<Unit> Socket::setsockopt_raw(int level, int option, const void* value, c::socklen_t len) const {
    return unit(unix::setsockopt(raw(), level, option, value, len));
}

io::Result<c::socklen_t> Socket::getsockopt_raw(int level, int option, void* value, c::socklen_t len) const {
    // The kernel reads this as the room available and overwrites it with the length written, which
    // the typed getsockopt checks against the size of T.
    c::socklen_t got = len;
    if (unix::getsockopt(raw(), level, option, value, &got) == -1) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok(got);
}

}  // namespace quon::sys::unix::net

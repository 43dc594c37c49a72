// Thin wrappers over the socket and resolver calls. Each passes through the
// fault seam, then makes its call and returns the call's value unchanged (−1
// with `errno` set on failure, or the resolver's own code). A failure
// injected by the seam returns the same way without reaching the system; a
// capped transfer passes on the smaller count.
//
// Addresses are the library's own records (`net/c.hpp`, checked against the
// system's layout), passed in place. That header comes first: the system
// headers below define its constant names as macros.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

namespace detail {
inline ::sockaddr* os(net::c::sockaddr* a) { return reinterpret_cast<::sockaddr*>(a); }
inline const ::sockaddr* os(const net::c::sockaddr* a) { return reinterpret_cast<const ::sockaddr*>(a); }
inline ::socklen_t* os(net::c::socklen_t* len) { return reinterpret_cast<::socklen_t*>(len); }
}  // namespace detail

// The family is recorded.
inline int socket(int family, int type, int protocol) {
    if (fault::Verdict v = fault::before(fault::Call::Socket, static_cast<u64>(family)); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::socket(family, type, protocol);
}

inline int socketpair(int family, int type, int protocol, int fds[2]) {
    if (fault::Verdict v = fault::before(fault::Call::Socketpair, static_cast<u64>(family)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::socketpair(family, type, protocol, fds);
}

// The address length is recorded.
inline int connect(int fd, const net::c::sockaddr* addr, net::c::socklen_t len) {
    if (fault::Verdict v = fault::before(fault::Call::Connect, len); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::connect(fd, detail::os(addr), len);
}

inline int bind(int fd, const net::c::sockaddr* addr, net::c::socklen_t len) {
    if (fault::Verdict v = fault::before(fault::Call::Bind, len); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::bind(fd, detail::os(addr), len);
}

// The backlog is recorded.
inline int listen(int fd, int backlog) {
    if (fault::Verdict v = fault::before(fault::Call::Listen, static_cast<u64>(backlog)); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::listen(fd, backlog);
}

// The flags are recorded.
inline int accept4(int fd, net::c::sockaddr* addr, net::c::socklen_t* len, int flags) {
    if (fault::Verdict v = fault::before(fault::Call::Accept, static_cast<u64>(flags)); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::accept4(fd, detail::os(addr), detail::os(len), flags);
}

// The transfers record their flags.
inline isize send(int fd, const void* buf, usize len, int flags) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Send, len, static_cast<u64>(flags)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::send(fd, buf, len, flags);
}

inline isize sendto(int fd, const void* buf, usize len, int flags, const net::c::sockaddr* addr,
                    net::c::socklen_t addr_len) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Sendto, len, static_cast<u64>(flags)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::sendto(fd, buf, len, flags, detail::os(addr), addr_len);
}

// The amount is the number of slices.
inline isize sendmsg(int fd, const ::msghdr* message, int flags) {
    usize n = message->msg_iovlen;
    if (fault::Verdict v = fault::before_transfer(fault::Call::Sendmsg, n, static_cast<u64>(flags)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    ::msghdr capped = *message;
    capped.msg_iovlen = n;
    return ::sendmsg(fd, &capped, flags);
}

inline isize recv(int fd, void* buf, usize len, int flags) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Recv, len, static_cast<u64>(flags)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::recv(fd, buf, len, flags);
}

inline isize recvfrom(int fd, void* buf, usize len, int flags, net::c::sockaddr* addr, net::c::socklen_t* addr_len) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Recvfrom, len, static_cast<u64>(flags)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::recvfrom(fd, buf, len, flags, detail::os(addr), detail::os(addr_len));
}

// The direction is recorded.
inline int shutdown(int fd, int how) {
    if (fault::Verdict v = fault::before(fault::Call::Shutdown, static_cast<u64>(how)); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::shutdown(fd, how);
}

// Level and option are recorded as level · 2^32 + option; the amount is the
// value's length.
inline int setsockopt(int fd, int level, int option, const void* value, net::c::socklen_t len) {
    usize n = len;
    const u64 what = (static_cast<u64>(static_cast<u32>(level)) << 32) | static_cast<u32>(option);
    if (fault::Verdict v = fault::before_transfer(fault::Call::Setsockopt, n, what); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::setsockopt(fd, level, option, value, len);
}

// A time-out option: the seam records the seconds as the detail and the
// microseconds as the amount, so that a test sees exactly what the kernel
// was given; then the plain `setsockopt`.
inline int setsockopt_timeval(int fd, int option, const net::c::timeval& value) {
    usize micros = static_cast<usize>(value.tv_usec);
    if (fault::Verdict v = fault::before_transfer(fault::Call::SetsockoptTimeval, micros, static_cast<u64>(value.tv_sec));
        v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return unix::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

inline int getsockopt(int fd, int level, int option, void* value, net::c::socklen_t* len) {
    const u64 what = (static_cast<u64>(static_cast<u32>(level)) << 32) | static_cast<u32>(option);
    if (fault::Verdict v = fault::before(fault::Call::Getsockopt, what); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::getsockopt(fd, level, option, value, detail::os(len));
}

inline int getsockname(int fd, net::c::sockaddr* addr, net::c::socklen_t* len) {
    if (fault::Verdict v = fault::before(fault::Call::Getsockname); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::getsockname(fd, detail::os(addr), detail::os(len));
}

inline int getpeername(int fd, net::c::sockaddr* addr, net::c::socklen_t* len) {
    if (fault::Verdict v = fault::before(fault::Call::Getpeername); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::getpeername(fd, detail::os(addr), detail::os(len));
}

// The time-out in milliseconds is recorded.
inline int poll(::pollfd* fds, ::nfds_t count, int timeout_ms) {
    if (fault::Verdict v = fault::before(fault::Call::Poll, static_cast<u64>(static_cast<u32>(timeout_ms)));
        v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::poll(fds, count, timeout_ms);
}

// Returns the resolver's code. An injected code leaves no list; when the
// test also queued a `GetaddrinfoErrno` failure, its value becomes the
// thread's error number (what EAI_SYSTEM refers to).
inline int getaddrinfo(const char* node, const char* service, const net::c::addrinfo* hints, net::c::addrinfo** list) {
    if (fault::Verdict v = fault::before(fault::Call::Getaddrinfo); v.error != 0) [[unlikely]] {
        *list = nullptr;
        if (fault::Verdict e = fault::before(fault::Call::GetaddrinfoErrno); e.error != 0) *compat::__error() = e.error;
        return v.error;
    }
    return ::getaddrinfo(node, service, reinterpret_cast<const ::addrinfo*>(hints), reinterpret_cast<::addrinfo**>(list));
}

// Recorded only: releasing cannot fail.
inline void freeaddrinfo(net::c::addrinfo* list) {
    (void)fault::before(fault::Call::Freeaddrinfo);
    ::freeaddrinfo(reinterpret_cast<::addrinfo*>(list));
}

// The resolver's text for a code; not a call that can fail.
inline const char* gai_strerror(int code) { return ::gai_strerror(code); }

}  // namespace quon::sys::unix

// Thin wrappers over the descriptor calls. Each passes through the fault
// seam, then makes its call and returns the call's value unchanged (−1 with
// `errno` set on failure). A failure injected by the seam also returns −1
// with `errno` set, without reaching the system; a capped transfer passes on
// the smaller count.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/close_nocancel.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

namespace detail {
[[gnu::cold]] inline int injected(i32 error) {
    *compat::__error() = error;
    return -1;
}
}  // namespace detail

inline isize read(int fd, void* buf, usize len) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Read, len); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::read(fd, buf, len);
}

inline isize write(int fd, const void* buf, usize len) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Write, len); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::write(fd, buf, len);
}

inline isize readv(int fd, const iovec* slices, int count) {
    usize n = static_cast<usize>(count);
    if (fault::Verdict v = fault::before_transfer(fault::Call::Readv, n); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::readv(fd, slices, static_cast<int>(n));
}

inline isize writev(int fd, const iovec* slices, int count) {
    usize n = static_cast<usize>(count);
    if (fault::Verdict v = fault::before_transfer(fault::Call::Writev, n); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::writev(fd, slices, static_cast<int>(n));
}

inline isize pread(int fd, void* buf, usize len, i64 offset) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Pread, len, static_cast<u64>(offset)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::pread(fd, buf, len, offset);
}

inline isize pwrite(int fd, const void* buf, usize len, i64 offset) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Pwrite, len, static_cast<u64>(offset)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::pwrite(fd, buf, len, offset);
}

// The non-cancellable close, made once.
inline int close(int fd) {
    if (fault::Verdict v = fault::before(fault::Call::Close, static_cast<u64>(fd)); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return compat::close_nocancel(fd);
}

// `fcntl` with an integer argument (or none: pass 0). The command is recorded.
inline int fcntl(int fd, int command, int argument = 0) {
    if (fault::Verdict v = fault::before(fault::Call::Fcntl, static_cast<u64>(command)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::fcntl(fd, command, argument);
}

// `ioctl` with no argument or a pointer argument. The request is recorded.
inline int ioctl(int fd, unsigned long request, void* argument = nullptr) {
    if (fault::Verdict v = fault::before(fault::Call::Ioctl, static_cast<u64>(request)); v.error != 0)
        [[unlikely]]
        return detail::injected(v.error);
    return ::ioctl(fd, request, argument);
}

}  // namespace quon::sys::unix

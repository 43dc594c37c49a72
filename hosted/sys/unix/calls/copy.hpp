// Thin wrappers over the kernel copy calls and the per-descriptor metadata
// calls a file copy uses. Each passes through the fault seam, then makes its
// call and returns the call's value unchanged. An injected failure returns
// −1 with `errno` set to the injected value, without reaching the system; a
// capped transfer passes the smaller byte count on.
#pragma once

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

namespace detail {
[[gnu::cold]] inline isize copy_failure(i32 error) {
    *compat::__error() = error;
    return -1;
}
}  // namespace detail

// Copies up to `len` bytes from the position of `from` to the position of
// `to` inside the kernel, advancing both: the count (0 at the end of
// `from`), or −1 with `errno` set (EXDEV, EINVAL, EOPNOTSUPP or ENOSYS when
// the kernel cannot copy between these two).
inline isize copy_file_range(int from, int to, usize len) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::CopyFileRange, len); v.error != 0) [[unlikely]]
        return detail::copy_failure(v.error);
    return ::copy_file_range(from, nullptr, to, nullptr, len, 0);
}

// Moves up to `len` bytes from the position of `from` (a file the kernel can
// map) to `to` (any descriptor, pipes included), advancing both: the count,
// or −1 with `errno` set.
inline isize sendfile(int to, int from, usize len) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Sendfile, len); v.error != 0) [[unlikely]]
        return detail::copy_failure(v.error);
    return ::sendfile(to, from, nullptr, len);
}

// The names of the extended attributes of `fd`, each with its terminator,
// into `list` (size 0: only the size needed): the byte count, or −1 with
// `errno` set (ERANGE when `size` is too small).
inline isize flistxattr(int fd, char* list, usize size) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Flistxattr, size); v.error != 0) [[unlikely]]
        return detail::copy_failure(v.error);
    return ::flistxattr(fd, list, size);
}

// The value of attribute `name` of `fd` into `value` (size 0: only the size
// needed): the byte count, or −1 with `errno` set.
inline isize fgetxattr(int fd, const char* name, void* value, usize size) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Fgetxattr, size); v.error != 0) [[unlikely]]
        return detail::copy_failure(v.error);
    return ::fgetxattr(fd, name, value, size);
}

// Sets attribute `name` of `fd` to the `size` bytes at `value`: 0, or −1
// with `errno` set.
inline int fsetxattr(int fd, const char* name, const void* value, usize size, int flags) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Fsetxattr, size); v.error != 0) [[unlikely]]
        return static_cast<int>(detail::copy_failure(v.error));
    return ::fsetxattr(fd, name, value, size, flags);
}

// Sets the access and modification times of `fd` (`times[0]`, `times[1]`):
// 0, or −1 with `errno` set.
inline int futimens(int fd, const timespec times[2]) {
    if (fault::Verdict v = fault::before(fault::Call::Futimens); v.error != 0) [[unlikely]]
        return static_cast<int>(detail::copy_failure(v.error));
    return ::futimens(fd, times);
}

}  // namespace quon::sys::unix

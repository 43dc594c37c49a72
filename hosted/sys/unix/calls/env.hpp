// Thin wrappers over the environment, working-directory, password-database,
// configuration and link-reading calls. Each passes through the fault seam,
// then makes its call and returns the call's value unchanged. An injected
// failure returns what the call returns on failure (null, −1, or the code
// itself for `getpwuid_r`) with `errno` set to the injected value, without
// reaching the system.
#pragma once

#include <pwd.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

namespace detail {
template <class T>
[[gnu::cold]] inline T injected_as(i32 error, T failure) {
    *compat::__error() = error;
    return failure;
}
}  // namespace detail

// `buffer`, or null with `errno` set (ERANGE when `size` bytes cannot hold
// the path and its terminator). The size is recorded as the amount.
inline char* getcwd(char* buffer, usize size) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Getcwd, size); v.error != 0) [[unlikely]]
        return detail::injected_as<char*>(v.error, nullptr);
    return ::getcwd(buffer, size);
}

// 0, or −1 with `errno` set.
inline int chdir(const char* path) {
    if (fault::Verdict v = fault::before(fault::Call::Chdir); v.error != 0) [[unlikely]]
        return detail::injected_as(v.error, -1);
    return ::chdir(path);
}

// Cannot fail.
inline uid_t getuid() { return ::getuid(); }

// 0 (with `*result` the record or null when there is no entry), or an error
// number; an injected failure returns its value and leaves `*result` null.
// The buffer size is recorded as the amount, the user id as the detail.
inline int getpwuid_r(uid_t uid, passwd* record, char* buffer, usize size, passwd** result) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Getpwuid_r, size, uid); v.error != 0) [[unlikely]] {
        *result = nullptr;
        return v.error;
    }
    return ::getpwuid_r(uid, record, buffer, size, result);
}

// The value, or −1 (with `errno` set when the name is unknown, unchanged when
// the value is indeterminate). The name is recorded.
inline long sysconf(int name) {
    if (fault::Verdict v = fault::before(fault::Call::Sysconf, static_cast<u64>(name)); v.error != 0) [[unlikely]]
        return detail::injected_as(v.error, -1L);
    return ::sysconf(name);
}

// The value of `name` in the process environment, or null. The result points
// into the environment: copy it before anything can change the variable. An
// injected failure reads as an absent variable.
inline const char* getenv(const char* name) {
    if (fault::Verdict v = fault::before(fault::Call::Getenv); v.error != 0) [[unlikely]]
        return detail::injected_as<const char*>(v.error, nullptr);
    return ::getenv(name);
}

// 0, or −1 with `errno` set (EINVAL for an empty name or one holding '=').
inline int setenv(const char* name, const char* value, int overwrite) {
    if (fault::Verdict v = fault::before(fault::Call::Setenv); v.error != 0) [[unlikely]]
        return detail::injected_as(v.error, -1);
    return ::setenv(name, value, overwrite);
}

// 0, or −1 with `errno` set (EINVAL for an empty name or one holding '=').
inline int unsetenv(const char* name) {
    if (fault::Verdict v = fault::before(fault::Call::Unsetenv); v.error != 0) [[unlikely]]
        return detail::injected_as(v.error, -1);
    return ::unsetenv(name);
}

// The number of bytes placed in `buffer` (no terminator; `size` when the link
// text may have been cut), or −1 with `errno` set. The size is recorded as
// the amount; a capped call passes the smaller size on.
inline isize readlink(const char* path, char* buffer, usize size) {
    if (fault::Verdict v = fault::before_transfer(fault::Call::Readlink, size); v.error != 0) [[unlikely]]
        return detail::injected_as<isize>(v.error, -1);
    return ::readlink(path, buffer, size);
}

}  // namespace quon::sys::unix

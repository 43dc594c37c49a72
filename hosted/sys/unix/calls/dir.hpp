// Thin wrappers over the directory-stream calls and the calls that act
// relative to an open directory. Each passes through the fault seam, then
// makes its call and returns the call's value unchanged. An injected failure
// returns what the call returns on failure (null or −1) with `errno` set to
// the injected value, without reaching the system.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

namespace detail {
template <class T>
[[gnu::cold]] inline T dir_failure(i32 error, T failure) {
    *compat::__error() = error;
    return failure;
}
}  // namespace detail

// A stream over the directory at `path` (its descriptor close-on-exec), or
// null with `errno` set.
inline DIR* opendir(const char* path) {
    if (fault::Verdict v = fault::before(fault::Call::Opendir); v.error != 0) [[unlikely]]
        return detail::dir_failure<DIR*>(v.error, nullptr);
    return ::opendir(path);
}

// A stream over the open directory `fd`, which then belongs to the stream;
// or null with `errno` set, and `fd` still the caller's.
inline DIR* fdopendir(int fd) {
    if (fault::Verdict v = fault::before(fault::Call::Fdopendir, static_cast<u64>(fd)); v.error != 0) [[unlikely]]
        return detail::dir_failure<DIR*>(v.error, nullptr);
    return ::fdopendir(fd);
}

// The next record, which stays valid until the next call on the stream; or
// null at the end (errno unchanged) and on failure (errno set). The caller
// clears errno first to tell the two apart.
inline dirent* readdir(DIR* stream) {
    if (fault::Verdict v = fault::before(fault::Call::Readdir); v.error != 0) [[unlikely]]
        return detail::dir_failure<dirent*>(v.error, nullptr);
    return ::readdir(stream);
}

// Closes the stream and its descriptor: 0, or −1 with `errno` set (the
// stream is gone either way).
inline int closedir(DIR* stream) {
    if (fault::Verdict v = fault::before(fault::Call::Closedir); v.error != 0) [[unlikely]] {
        (void)::closedir(stream);
        return detail::dir_failure(v.error, -1);
    }
    return ::closedir(stream);
}

// The descriptor of the stream's directory.
inline int dirfd(DIR* stream) { return ::dirfd(stream); }

// `open` of `path` relative to the directory `dirfd` (AT_FDCWD: the working
// directory): a descriptor, or −1 with `errno` set. The flags are recorded.
inline int openat(int dirfd, const char* path, int flags, mode_t mode = 0) {
    if (fault::Verdict v = fault::before(fault::Call::Openat, static_cast<u64>(flags)); v.error != 0) [[unlikely]]
        return detail::dir_failure(v.error, -1);
    return ::openat(dirfd, path, flags, mode);
}

// Removes the name `path` relative to `dirfd`; AT_REMOVEDIR removes an empty
// directory, 0 anything else. 0, or −1 with `errno` set. The flags are
// recorded.
inline int unlinkat(int dirfd, const char* path, int flags) {
    if (fault::Verdict v = fault::before(fault::Call::Unlinkat, static_cast<u64>(flags)); v.error != 0) [[unlikely]]
        return detail::dir_failure(v.error, -1);
    return ::unlinkat(dirfd, path, flags);
}

}  // namespace quon::sys::unix

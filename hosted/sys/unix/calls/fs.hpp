// Thin wrappers over the file calls: opening, metadata, position and size,
// syncing, permissions and the whole-path operations. Each passes through the
// fault seam, then makes its call and returns the call's value unchanged (−1,
// or null for `realpath`, with `errno` set on failure). An injected failure
// returns the same without reaching the system.
//
// What a wrapper records as the seam's detail is said at the wrapper; the
// path arguments are never recorded.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

namespace detail {
template <class T>
[[gnu::cold]] inline T injected_fs(i32 error, T failure) {
    *compat::__error() = error;
    return failure;
}
}  // namespace detail

#define QUON_FS_SEAM(call, failure, ...)                                                              \
    do {                                                                                              \
        if (fault::Verdict v = fault::before(fault::Call::call __VA_OPT__(, ) __VA_ARGS__); v.error != 0) \
            [[unlikely]]                                                                              \
            return detail::injected_fs(v.error, failure);                                             \
    } while (0)

// A new descriptor, or −1. The flags are recorded.
inline int open(const char* path, int flags, u32 mode) {
    QUON_FS_SEAM(Open, -1, static_cast<u64>(static_cast<u32>(flags)));
    return ::open(path, flags, static_cast<mode_t>(mode));
}

// 0, or −1. Fills `out` with the fields of `mask` the file system has (the
// others keep what `out` held). The flags are recorded.
inline int statx(int dirfd, const char* path, int flags, u32 mask, struct statx* out) {
    QUON_FS_SEAM(Statx, -1, static_cast<u64>(static_cast<u32>(flags)));
    return ::statx(dirfd, path, flags, mask, out);
}

// The new position, or −1. The whence is recorded.
inline i64 lseek(int fd, i64 offset, int whence) {
    QUON_FS_SEAM(Lseek, i64{-1}, static_cast<u64>(whence));
    return ::lseek(fd, offset, whence);
}

// 0, or −1. The length is recorded.
inline int ftruncate(int fd, i64 length) {
    QUON_FS_SEAM(Ftruncate, -1, static_cast<u64>(length));
    return ::ftruncate(fd, length);
}

inline int fsync(int fd) {
    QUON_FS_SEAM(Fsync, -1, static_cast<u64>(fd));
    return ::fsync(fd);
}

inline int fdatasync(int fd) {
    QUON_FS_SEAM(Fdatasync, -1, static_cast<u64>(fd));
    return ::fdatasync(fd);
}

// 0, or −1. The mode is recorded.
inline int fchmod(int fd, u32 mode) {
    QUON_FS_SEAM(Fchmod, -1, mode);
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

// 0, or −1. The mode is recorded.
inline int chmod(const char* path, u32 mode) {
    QUON_FS_SEAM(Chmod, -1, mode);
    return ::chmod(path, static_cast<mode_t>(mode));
}

// 0, or −1. The mode is recorded.
inline int mkdir(const char* path, u32 mode) {
    QUON_FS_SEAM(Mkdir, -1, mode);
    return ::mkdir(path, static_cast<mode_t>(mode));
}

inline int unlink(const char* path) {
    QUON_FS_SEAM(Unlink, -1);
    return ::unlink(path);
}

inline int rmdir(const char* path) {
    QUON_FS_SEAM(Rmdir, -1);
    return ::rmdir(path);
}

inline int rename(const char* from, const char* to) {
    QUON_FS_SEAM(Rename, -1);
    return ::rename(from, to);
}

// 0, or −1. The flags are recorded.
inline int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    QUON_FS_SEAM(Linkat, -1, static_cast<u64>(static_cast<u32>(flags)));
    return ::linkat(from_dir, from, to_dir, to, flags);
}

inline int symlink(const char* target, const char* link) {
    QUON_FS_SEAM(Symlink, -1);
    return ::symlink(target, link);
}

// With a null `resolved`: a block from the C library's `malloc` holding the
// canonical path, to be released with `free` below; or null.
inline char* realpath(const char* path, char* resolved) {
    QUON_FS_SEAM(Realpath, static_cast<char*>(nullptr));
    return ::realpath(path, resolved);
}

// Releases a block the C library allocated (the result of `realpath`).
// Cannot fail.
inline void free(void* block) { ::free(block); }

#undef QUON_FS_SEAM

}  // namespace quon::sys::unix

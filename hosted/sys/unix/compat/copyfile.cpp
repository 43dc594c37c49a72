#include "hosted/sys/unix/compat/copyfile.hpp"

#include <cerrno>
#include <cstdlib>

#include "heap/vec/vec.hpp"
#include "hosted/sys/unix/calls/copy.hpp"
#include "hosted/sys/unix/calls/fs.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/compat/stat.hpp"

namespace quon::sys::unix::compat {

struct copyfile_state {
    i64 copied;
};

namespace {

// The most one kernel copy call is asked for; the kernel cuts it to its own
// limit anyway, and a smaller request only costs more calls.
constexpr usize KERNEL_CHUNK = usize{1} << 30;
// The buffer of the read/write level.
constexpr usize USER_CHUNK = usize{64} << 10;

int last_error() { return *__error(); }

enum class Level : u8 { CopyRange, Sendfile, ReadWrite };

// Whether the kernel refuses the pair for this level, so the next one
// should take over.
bool refuses(Level level, int error) {
    switch (level) {
        case Level::CopyRange:
            return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
        case Level::Sendfile:
            return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
        case Level::ReadWrite:
            return false;
    }
    return false;
}

// Writes all `len` bytes; false with `errno` set on failure.
bool write_all(int to, const u8* bytes, usize len) {
    while (len > 0) {
        const isize n = unix::write(to, bytes, len);
        if (n < 0) {
            if (last_error() == EINTR) continue;
            return false;
        }
        bytes += n;
        len -= static_cast<usize>(n);
    }
    return true;
}

// One step of the read/write level: the count moved (0 at the end), or −1
// with `errno` set.
isize read_write_step(int from, int to, Vec<u8>& buffer) {
    if (buffer.capacity() == 0) buffer.reserve_exact(USER_CHUNK);
    const isize n = unix::read(from, buffer.data(), buffer.capacity());
    if (n <= 0) return n;
    if (!write_all(to, buffer.data(), static_cast<usize>(n))) return -1;
    return n;
}

// Moves everything from `from`'s position to its end; false with `errno`
// set on failure. `copied` counts what was moved, failure or not.
bool copy_data(int from, int to, i64& copied) {
    Level level = Level::CopyRange;
    Vec<u8> buffer;  // allocated only if the read/write level is reached
    for (;;) {
        isize n = 0;
        switch (level) {
            case Level::CopyRange: n = unix::copy_file_range(from, to, KERNEL_CHUNK); break;
            case Level::Sendfile: n = unix::sendfile(to, from, KERNEL_CHUNK); break;
            case Level::ReadWrite: n = read_write_step(from, to, buffer); break;
        }
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0) return true;
        const int error = last_error();
        if (error == EINTR) continue;
        if (!refuses(level, error)) return false;
        level = level == Level::CopyRange ? Level::Sendfile : Level::ReadWrite;
    }
}

// An attribute the destination does not take; skipped.
bool refused_attribute(int error) {
    return error == EOPNOTSUPP || error == EPERM || error == EACCES || error == E2BIG || error == ENOSPC;
}

// Fills `into` with what `query(buffer, size)` returns, sizing the buffer by
// a query with size 0 first and again while the value grows between the
// two calls. The byte count, or −1 with `errno` set.
template <class Query>
isize read_sized(Vec<u8>& into, Query&& query) {
    for (;;) {
        const isize needed = query(nullptr, 0);
        if (needed <= 0) return needed;
        into.clear();
        into.reserve(static_cast<usize>(needed));
        const isize n = query(into.data(), into.capacity());
        if (n >= 0) {
            into.set_len(static_cast<usize>(n));
            return n;
        }
        if (last_error() != ERANGE) return -1;
    }
}

// Copies the extended attributes; false with `errno` set on failure.
bool copy_xattrs(int from, int to) {
    Vec<u8> names;
    const isize listed = read_sized(names, [&](u8* buffer, usize size) {
        return unix::flistxattr(from, reinterpret_cast<char*>(buffer), size);
    });
    if (listed < 0) return last_error() == EOPNOTSUPP;  // a source without attributes
    Vec<u8> value;
    for (usize at = 0; at < names.len();) {
        const char* name = reinterpret_cast<const char*>(names.data() + at);
        at += __builtin_strlen(name) + 1;
        const isize size = read_sized(value, [&](u8* buffer, usize capacity) {
            return unix::fgetxattr(from, name, buffer, capacity);
        });
        if (size < 0) {
            if (last_error() == ENODATA) continue;
            return false;
        }
        if (unix::fsetxattr(to, name, value.data(), static_cast<usize>(size), 0) != 0 &&
            !refused_attribute(last_error()))
            return false;
    }
    return true;
}

// Gives `to` the permission bits and times of `source`; false with `errno`
// set on failure.
bool copy_stat(int to, const StatRecord& source) {
    if (unix::fchmod(to, source.st_mode & 07777u) != 0) return false;
    const timespec times[2] = {{source.st_atime, source.st_atime_nsec}, {source.st_mtime, source.st_mtime_nsec}};
    return unix::futimens(to, times) == 0;
}

}  // namespace

copyfile_state_t copyfile_state_alloc() {
    // calloc reports ENOMEM through errno when it fails.
    return static_cast<copyfile_state_t>(std::calloc(1, sizeof(copyfile_state)));
}

int copyfile_state_free(copyfile_state_t state) {
    std::free(state);
    return 0;
}

int copyfile_state_get(copyfile_state_t state, u32 flag, void* result) {
    if (state == nullptr || flag != COPYFILE_STATE_COPIED) {
        *__error() = EINVAL;
        return -1;
    }
    *static_cast<i64*>(result) = state->copied;
    return 0;
}

int fcopyfile(int from, int to, copyfile_state_t state, copyfile_flags_t flags) {
    StatRecord source;
    // The times as the source had them before the data copy read it.
    if ((flags & COPYFILE_STAT) != 0 && fstat(from, &source) != 0) return -1;
    i64 ignored = 0;
    i64& copied = state != nullptr ? state->copied : ignored;
    if ((flags & COPYFILE_DATA) != 0 && !copy_data(from, to, copied)) return -1;
    if ((flags & COPYFILE_XATTR) != 0 && !copy_xattrs(from, to)) return -1;
    // Last, so that neither the data nor the attributes change the times
    // again.
    if ((flags & COPYFILE_STAT) != 0 && !copy_stat(to, source)) return -1;
    return 0;
}

}  // namespace quon::sys::unix::compat

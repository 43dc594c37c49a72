#include "hosted/sys/unix/compat/readdir_r.hpp"

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/dir.hpp"
#include "hosted/sys/unix/compat/error.hpp"

namespace quon::sys::unix::compat {

namespace {

// A record longer than ours, which this kernel never writes: its start.
[[gnu::cold, gnu::noinline]] void copy_cut(dirent* entry, const dirent* next) {
    __builtin_memcpy(entry, next, sizeof(dirent));
    entry->d_name[sizeof(entry->d_name) - 1] = '\0';
}

}  // namespace

int readdir_r(DIR* stream, dirent* entry, dirent** result) {
    int* error = __error();
    const int saved = *error;
    *error = 0;
    const dirent* next = unix::readdir(stream);
    const int code = *error;
    *error = saved;
    if (next == nullptr) {
        *result = nullptr;
        return code;
    }
    // The record the kernel wrote is `d_reclen` bytes (the name, its
    // terminator and padding to 8 bytes); copying the full size could read
    // past the end of the stream's buffer.
    const usize size = next->d_reclen;
    if (size > sizeof(dirent)) [[unlikely]]
        copy_cut(entry, next);
    else
        __builtin_memcpy(entry, next, size);  // the C library's copy: a few moves for a short record
    *result = entry;
    return 0;
}

}  // namespace quon::sys::unix::compat

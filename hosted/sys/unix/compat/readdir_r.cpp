#include "hosted/sys/unix/compat/readdir_r.hpp"

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/dir.hpp"
#include "hosted/sys/unix/compat/error.hpp"

namespace quon::sys::unix::compat {

namespace {

// Copies `size` bytes in whole 8-byte words (the last one partly beyond
// `size` when it is not a multiple of 8, still inside both records). A few
// words of a short name cost less this way than a string-move instruction.
void copy_words(dirent* to, const dirent* from, usize size) {
    unsigned char* out = reinterpret_cast<unsigned char*>(to);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(from);
    for (usize at = 0; at < size; at += 8) {
        u64 word;
        __builtin_memcpy(&word, in + at, 8);
        __builtin_memcpy(out + at, &word, 8);
    }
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
    const usize size = next->d_reclen < sizeof(dirent) ? next->d_reclen : sizeof(dirent);
    copy_words(entry, next, size);
    *result = entry;
    return 0;
}

}  // namespace quon::sys::unix::compat

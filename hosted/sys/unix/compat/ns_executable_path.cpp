#include "hosted/sys/unix/compat/ns_executable_path.hpp"

#include "heap/vec/vec.hpp"
#include "hosted/sys/unix/calls/env.hpp"

namespace quon::sys::unix::compat {

namespace {

constexpr const char* SELF_EXE = "/proc/self/exe";
constexpr usize FIRST_SCRATCH = 256;

// The link text in full, in `scratch`; false when the link cannot be read.
// A read that fills the whole buffer may have been cut, so the buffer grows
// (amortised, at least doubling) until a read leaves room to spare.
bool read_whole_link(Vec<u8>& scratch) {
    scratch.reserve_exact(FIRST_SCRATCH);
    for (;;) {
        const isize n = unix::readlink(SELF_EXE, reinterpret_cast<char*>(scratch.data()), scratch.capacity());
        if (n < 0) return false;
        if (static_cast<usize>(n) < scratch.capacity()) {
            scratch.set_len(static_cast<usize>(n));
            return true;
        }
        scratch.reserve(scratch.capacity() + 1);
    }
}

}  // namespace

int _NSGetExecutablePath(char* buffer, u32* size) {
    // With room for more than a terminator, the link is read straight into
    // the caller's buffer; it fits when the read leaves a byte to spare.
    if (buffer != nullptr && *size > 1) {
        const isize n = unix::readlink(SELF_EXE, buffer, *size);
        if (n < 0) return -1;
        if (static_cast<u32>(n) < *size) {
            buffer[n] = '\0';
            return 0;
        }
    }
    Vec<u8> scratch;
    if (!read_whole_link(scratch)) return -1;
    const usize needed = scratch.len() + 1;
    if (buffer != nullptr && needed <= *size) {
        __builtin_memcpy(buffer, scratch.data(), scratch.len());
        buffer[scratch.len()] = '\0';
        return 0;
    }
    *size = static_cast<u32>(needed);
    return -1;
}

}  // namespace quon::sys::unix::compat

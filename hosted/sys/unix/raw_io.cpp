/*
 * Wraps single C library calls. A short write counts as success with its smaller count, so a
 * caller wanting everything written must loop.
 */
#include "hosted/sys/unix/raw_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace quon::sys::unix {

WriteOutcome write_once(int fd, const void* buf, usize len) {
    const ssize_t n = ::write(fd, buf, len < READ_WRITE_LIMIT ? len : READ_WRITE_LIMIT);
    if (n < 0) return {0, errno};
    return {static_cast<usize>(n), 0};
}

bool is_interrupted(int error) { return error == EINTR; }

void abort_internal() { std::abort(); }

}  // namespace quon::sys::unix

/*
 * Finds an open descriptor's path by building its /proc link name by hand and reading that link
 * into the caller's buffer.
 */
#include "hosted/sys/unix/compat/f_getpath.hpp"

#include <cerrno>

#include "hosted/sys/unix/calls/env.hpp"

namespace quon::sys::unix::compat {

int fcntl_getpath(int fd, char (&buffer)[F_GETPATH_BUFFER]) {
    // "/proc/self/fd/" and at most ten digits: the link's own path.
    char link[32] = "/proc/self/fd/";
    usize at = 14;
    char digits[10];
    usize n = 0;
    // Digits come out lowest first and are copied back in reverse: 407 is stored as 7, 0, 4.
    u32 rest = static_cast<u32>(fd);
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (n != 0) link[at++] = digits[--n];
    link[at] = '\0';

    const isize got = unix::readlink(link, buffer, F_GETPATH_BUFFER);
    if (got < 0) return -1;
    if (static_cast<usize>(got) == F_GETPATH_BUFFER) {
        *__error() = ENAMETOOLONG;
        return -1;
    }
    buffer[got] = '\0';
    return 0;
}

}  // namespace quon::sys::unix::compat

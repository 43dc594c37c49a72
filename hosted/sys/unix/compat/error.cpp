/*
 * Gives the address of errno, which each thread has separately.
 */
#include "hosted/sys/unix/compat/error.hpp"

#include <cerrno>

namespace quon::sys::unix::compat {

int* __error() { return &errno; }

}  // namespace quon::sys::unix::compat

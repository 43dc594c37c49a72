/*
 * Asks the C library at each call; −1 or 0 selects the fallback.
 */
#include "hosted/sys/unix/compat/thread_stack_min.hpp"

#include <unistd.h>

namespace quon::sys::unix::compat {

size_t thread_stack_min() {
    const long min = ::sysconf(_SC_THREAD_STACK_MIN);
    return min > 0 ? static_cast<size_t>(min) : 16384;
}

}  // namespace quon::sys::unix::compat

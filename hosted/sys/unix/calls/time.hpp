// Thin wrappers over the clock calls. `gettimeofday` passes through the fault
// seam; the clock reads never fail in a way worth testing and bypass it.
#pragma once

#include <sys/time.h>
#include <time.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// 0, or −1 with `errno` set.
inline int gettimeofday(timeval* now) {
    if (fault::Verdict v = fault::before(fault::Call::Gettimeofday); v.error != 0) [[unlikely]] {
        *compat::__error() = v.error;
        return -1;
    }
    return ::gettimeofday(now, nullptr);
}

[[gnu::always_inline]] inline int clock_gettime(clockid_t clock, timespec* now) { return ::clock_gettime(clock, now); }

}  // namespace quon::sys::unix

// Thin wrappers over the signal-disposition and alternate-signal-stack
// calls. Each passes through the fault seam, then makes its call and returns
// its value unchanged (0, or −1 with `errno` set). An injected failure
// returns −1 with `errno` set to the injected value without reaching the
// system. Both are async-signal-safe, and so is the seam when disarmed: a
// signal handler may use them.
#pragma once

#include <signal.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// Reads (`old` non-null) and/or sets (`action` non-null) the action of
// `signum`. The signal number is recorded as the detail.
inline int sigaction(int signum, const struct sigaction* action, struct sigaction* old) {
    if (fault::Verdict v = fault::before(fault::Call::Sigaction, static_cast<u64>(signum)); v.error != 0)
        [[unlikely]] {
        *compat::__error() = v.error;
        return -1;
    }
    return ::sigaction(signum, action, old);
}

// Reads (`old` non-null) and/or sets (`stack` non-null) the calling thread's
// alternate signal stack.
inline int sigaltstack(const stack_t* stack, stack_t* old) {
    if (fault::Verdict v = fault::before(fault::Call::Sigaltstack); v.error != 0) [[unlikely]] {
        *compat::__error() = v.error;
        return -1;
    }
    return ::sigaltstack(stack, old);
}

}  // namespace quon::sys::unix

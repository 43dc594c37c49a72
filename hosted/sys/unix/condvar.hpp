// The platform condition variable, over a POSIX condition variable that
// starts as the static initialiser and is never initialised by a call (no
// clock attribute: timed waits take wall-clock deadlines).
//
// Timeouts are decided by the monotonic clock alone. The wall-clock deadline
// only bounds how long the system sleeps; whether the wait timed out is the
// monotonic time elapsed compared with the asked duration, so a jump of the
// wall clock gives at worst an early or late wake-up, never a wrong answer.
#pragma once

#include <pthread.h>
#include <sys/time.h>
#include <time.h>

#include "base/core/types.hpp"
#include "base/time/duration.hpp"
#include "hosted/sys/unix/calls/pthread.hpp"
#include "hosted/sys/unix/mutex.hpp"

namespace quon::sys::unix {

static_assert(sizeof(pthread_cond_t) == 48, "pthread_cond_t is 48 bytes on this system");

namespace detail {

// The longest wait: 1000 years of 365 days. Longer durations are clamped.
inline constexpr u64 MAX_WAIT_SECS = 1000ull * 365 * 86400;

// The absolute wall-clock deadline `dur` after `now`. The nanoseconds carry
// into the seconds; the seconds of `dur` saturate at the largest signed
// 64-bit value, and a deadline whose seconds overflow becomes the largest
// time there is (2^63 − 1 s, 999,999,999 ns).
[[nodiscard]] timespec deadline_after(const timeval& now, time::Duration dur);

}  // namespace detail

class Condvar {
public:
    constexpr Condvar() = default;
    Condvar(const Condvar&) = delete;
    Condvar& operator=(const Condvar&) = delete;

    void notify_one() { (void)unix::pthread_cond_signal(&inner_); }
    void notify_all() { (void)unix::pthread_cond_broadcast(&inner_); }

    // `mutex` is held by the caller; it is released while waiting and held
    // again on return. Spurious wake-ups are possible.
    void wait(Mutex& mutex) { (void)unix::pthread_cond_wait(&inner_, mutex.raw()); }

    // Waits at most `dur` (clamped to 1000 years). True when the wait ended
    // before `dur` had elapsed on the monotonic clock (a notification or a
    // spurious wake-up), false when it timed out. A zero duration never
    // returns true.
    [[nodiscard]] bool wait_timeout(Mutex& mutex, time::Duration dur);

    // No thread waits on it, and it is not used again afterwards.
    void destroy() { (void)unix::pthread_cond_destroy(&inner_); }

private:
    pthread_cond_t inner_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace quon::sys::unix

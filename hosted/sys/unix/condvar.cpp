#include "hosted/sys/unix/condvar.hpp"

#include "hosted/sys/unix/calls/time.hpp"
#include "hosted/time/instant.hpp"

namespace quon::sys::unix {

namespace detail {

timespec deadline_after(const timeval& now, time::Duration dur) {
    constexpr i64 LARGEST_SECS = static_cast<i64>(~u64{0} >> 1);
    u64 nanos = u64{dur.subsec_nanos()} + static_cast<u64>(now.tv_usec) * 1000;
    const i64 carry = static_cast<i64>(nanos / time::NSEC_PER_SEC);
    nanos %= time::NSEC_PER_SEC;
    const i64 secs = dur.as_secs() > static_cast<u64>(LARGEST_SECS) ? LARGEST_SECS : static_cast<i64>(dur.as_secs());

    i64 deadline_secs = 0;
    if (__builtin_add_overflow(static_cast<i64>(now.tv_sec), carry, &deadline_secs) ||
        __builtin_add_overflow(deadline_secs, secs, &deadline_secs)) [[unlikely]] {
        return timespec{LARGEST_SECS, time::NSEC_PER_SEC - 1};
    }
    return timespec{deadline_secs, static_cast<long>(nanos)};
}

}  // namespace detail

bool Condvar::wait_timeout(Mutex& mutex, time::Duration dur) {
    constexpr time::Duration longest = time::Duration::from_secs(detail::MAX_WAIT_SECS);
    if (dur > longest) dur = longest;

    // The monotonic reading comes first: the wall-clock read and the
    // arithmetic count as part of the wait.
    const time::Instant start = time::Instant::now();
    // Only the deadline depends on this reading; were it to fail, the zero
    // time gives a deadline in the past and the wait ends at once, which the
    // monotonic check below reports as an early wake-up.
    timeval now{0, 0};
    (void)unix::gettimeofday(&now);
    const timespec deadline = detail::deadline_after(now, dur);

    // Whatever the call reports (a timeout, a wake-up, an interruption), the
    // answer comes from the monotonic clock.
    (void)unix::pthread_cond_timedwait(&inner_, mutex.raw(), &deadline);
    return start.elapsed() < dur;
}

}  // namespace quon::sys::unix

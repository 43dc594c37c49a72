// `Condvar`: blocks a thread until another notifies it, waiting with a
// `Mutex` guard that is released for the wait and taken back after.
//
// One condition variable works with one mutex: waiting with a second panics
// with "attempted to use a condition variable with two mutexes". Wake-ups
// may be spurious; `wait_while` loops on the caller's condition. A wait
// returns the guard inside a `PoisonError` when the mutex is poisoned.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/time/duration.hpp"
#include "hosted/sync/mutex.hpp"
#include "hosted/sync/poison.hpp"
#include "hosted/sys_common/condvar.hpp"

namespace quon::sync {

// Whether a timed wait ended because its time ran out.
class WaitTimeoutResult {
public:
    constexpr explicit WaitTimeoutResult(bool timed_out) : timed_out_(timed_out) {}
    [[nodiscard]] constexpr bool timed_out() const { return timed_out_; }

    friend constexpr bool operator==(WaitTimeoutResult, WaitTimeoutResult) = default;

private:
    bool timed_out_;
};

// What a timed wait hands back: the guard, and whether the wait timed out.
template <class T>
struct TimedWait {
    MutexGuard<T> guard;
    WaitTimeoutResult result;
};

class Condvar {
public:
    Condvar() = default;
    Condvar(const Condvar&) = delete;
    Condvar& operator=(const Condvar&) = delete;
    // No thread waits on it by then.
    ~Condvar() = default;

    // Releases the guard's mutex, blocks until notified (or woken
    // spuriously), takes the mutex back. The guard, inside a `PoisonError`
    // when the mutex is poisoned by then.
    template <class T>
    LockResult<MutexGuard<T>> wait(MutexGuard<T> guard) const {
        inner_.wait(guard.lock_->inner_);
        const bool poisoned = guard.lock_->poison_.get();
        if (poisoned) [[unlikely]]
            return Err(PoisonError<MutexGuard<T>>(static_cast<MutexGuard<T>&&>(guard)));
        return Ok(static_cast<MutexGuard<T>&&>(guard));
    }

    // Waits while `condition(value)` is true: checks first, then waits and
    // checks again after every wake-up. Returns holding the lock with the
    // condition false; a poisoned wait ends the loop with its `PoisonError`.
    template <class T, class F>
    LockResult<MutexGuard<T>> wait_while(MutexGuard<T> guard, F&& condition) const {
        while (condition(*guard)) {
            inner_.wait(guard.lock_->inner_);
            if (guard.lock_->poison_.get()) [[unlikely]]
                return Err(PoisonError<MutexGuard<T>>(static_cast<MutexGuard<T>&&>(guard)));
        }
        return Ok(static_cast<MutexGuard<T>&&>(guard));
    }

    // Waits as `wait` does, for at most `dur` (clamped to 1000 years). The
    // result's `timed_out` is true when `dur` passed on the monotonic clock;
    // a zero duration always times out.
    template <class T>
    LockResult<TimedWait<T>> wait_timeout(MutexGuard<T> guard, time::Duration dur) const {
        const bool woken_early = inner_.wait_timeout(guard.lock_->inner_, dur);
        const bool poisoned = guard.lock_->poison_.get();
        TimedWait<T> waited{static_cast<MutexGuard<T>&&>(guard), WaitTimeoutResult(!woken_early)};
        if (poisoned) [[unlikely]]
            return Err(PoisonError<TimedWait<T>>(static_cast<TimedWait<T>&&>(waited)));
        return Ok(static_cast<TimedWait<T>&&>(waited));
    }

    // Wakes one waiting thread, if any.
    void notify_one() const { inner_.notify_one(); }
    // Wakes every waiting thread.
    void notify_all() const { inner_.notify_all(); }

private:
    mutable sys_common::Condvar inner_;
};

}  // namespace quon::sync

namespace quon::fmt {

// "Condvar { .. }", padded.
template <>
struct Impl<sync::Condvar, Debug> {
    static Result fmt(const sync::Condvar&, Formatter& f);
};
// WaitTimeoutResult(false)
template <>
struct Impl<sync::WaitTimeoutResult, Debug> {
    static Result fmt(const sync::WaitTimeoutResult& r, Formatter& f);
};

}  // namespace quon::fmt

// The condition variable the public `Condvar` is built on: a heap-allocated
// platform condition variable plus the check that every wait uses the same
// mutex.
#pragma once

#include <atomic>

#include "base/core/types.hpp"
#include "base/time/duration.hpp"
#include "heap/boxed/box.hpp"
#include "hosted/sys/unix/condvar.hpp"
#include "hosted/sys_common/mutex.hpp"

namespace quon::sys_common {

// Remembers the first mutex a condition variable waited with; waiting with
// any other panics. The system's behaviour with two mutexes is undefined.
class SameMutexCheck {
public:
    constexpr SameMutexCheck() = default;

    // Records `mutex` on first use (one sequentially consistent
    // compare-and-swap from 0). Panics with "attempted to use a condition
    // variable with two mutexes" when another mutex was recorded before.
    [[gnu::always_inline]] void verify(const sys::unix::Mutex& mutex) {
        const usize addr = reinterpret_cast<usize>(&mutex);
        usize previous = 0;
        if (!addr_.compare_exchange_strong(previous, addr, std::memory_order_seq_cst) && previous != addr)
            [[unlikely]]
            two_mutexes();
    }

private:
    [[noreturn, gnu::cold, gnu::noinline]] static void two_mutexes();

    std::atomic<usize> addr_{0};  // the first mutex's address, 0 before the first wait
};

class Condvar {
public:
    Condvar() : inner_(Box<sys::unix::Condvar>::make()) {}
    Condvar(const Condvar&) = delete;
    Condvar& operator=(const Condvar&) = delete;
    // No thread waits on it by then.
    ~Condvar() { inner_->destroy(); }

    void notify_one() { inner_->notify_one(); }
    void notify_all() { inner_->notify_all(); }

    // `mutex` is held; released during the wait and held again on return.
    void wait(MovableMutex& mutex) {
        check_.verify(mutex.raw());
        inner_->wait(mutex.raw());
    }
    // True when the wait ended before `dur` elapsed (see the platform
    // condition variable).
    [[nodiscard]] bool wait_timeout(MovableMutex& mutex, time::Duration dur) {
        check_.verify(mutex.raw());
        return inner_->wait_timeout(mutex.raw(), dur);
    }

private:
    Box<sys::unix::Condvar> inner_;
    SameMutexCheck check_;
};

}  // namespace quon::sys_common

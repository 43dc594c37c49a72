// The parker: the one blocking primitive of threads that `Once` and the
// channel tokens wait with. Each thread handle owns one; only its thread
// parks on it, any thread may unpark it.
//
// States: EMPTY –park→ PARKED –unpark→ NOTIFIED –(woken park)→ EMPTY, and
// EMPTY –unpark→ NOTIFIED –park→ EMPTY without blocking. Notifications do
// not accumulate: any number of `unpark` calls before a `park` make that one
// `park` return at once.
//
// The state word changes only through sequentially consistent
// compare-and-swap and exchange. A thread announces PARKED while holding
// `lock_`, and `unpark` takes and releases `lock_` before it notifies, so the
// parked thread is already waiting on `cvar_` when `notify_one` runs and no
// wake-up is lost.
#pragma once

#include <atomic>

#include "base/core/types.hpp"
#include "base/time/duration.hpp"
#include "hosted/sync/condvar.hpp"
#include "hosted/sync/mutex.hpp"

namespace quon::sys_common::thread_parker {

inline constexpr usize EMPTY = 0;
inline constexpr usize PARKED = 1;
inline constexpr usize NOTIFIED = 2;

class Parker {
public:
    Parker() = default;
    Parker(const Parker&) = delete;
    Parker& operator=(const Parker&) = delete;

    // Blocks until a notification arrives; consumes a pending one at once
    // with a single compare-and-swap and no lock.
    void park() {
        usize expected = NOTIFIED;
        if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst)) return;
        park_slow();
    }
    // As `park`, but waits at most once, for at most `dur`: a timeout and a
    // spurious wake-up both end the call.
    void park_timeout(time::Duration dur);
    // Wakes the owner, or leaves the notification for its next `park`. One
    // exchange when the owner is not parked.
    void unpark() {
        const usize old = state_.exchange(NOTIFIED, std::memory_order_seq_cst);
        if (old == EMPTY || old == NOTIFIED) [[likely]]
            return;
        unpark_slow(old);
    }

private:
    [[gnu::noinline]] void park_slow();
    [[gnu::noinline]] void unpark_slow(usize old);

    std::atomic<usize> state_{EMPTY};
    sync::Mutex<Unit> lock_;  // guards nothing: it orders park against unpark
    sync::Condvar cvar_;
};

}  // namespace quon::sys_common::thread_parker

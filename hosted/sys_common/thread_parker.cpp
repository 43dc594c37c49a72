#include "hosted/sys_common/thread_parker.hpp"

#include "base/fmt/fmt.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/panicking/assert.hpp"
#include "hosted/sync/poison.hpp"

namespace quon::sys_common::thread_parker {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void inconsistent_park() { panicking::panic("inconsistent park state"); }
[[noreturn, gnu::cold, gnu::noinline]] void inconsistent_park_timeout() {
    panicking::panic("inconsistent park_timeout state");
}
[[noreturn, gnu::cold, gnu::noinline]] void inconsistent_park_timeout_value(usize state) {
    QUON_PANIC("inconsistent park_timeout state: {}", state);
}
[[noreturn, gnu::cold, gnu::noinline]] void changed_unexpectedly(usize old) {
    QUON_PANIC("assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`: park state changed unexpectedly",
               old, NOTIFIED);
}

// After the announcing compare-and-swap failed with `found`: a notification
// arrived in between, and is consumed. Any other value is impossible.
template <void (*Inconsistent)()>
void consume_notification(std::atomic<usize>& state, usize found) {
    if (found != NOTIFIED) [[unlikely]]
        Inconsistent();
    const usize old = state.exchange(EMPTY, std::memory_order_seq_cst);
    if (old != NOTIFIED) [[unlikely]]
        changed_unexpectedly(old);
}

}  // namespace

void Parker::park_slow() {
    auto guard = lock_.lock().unwrap();
    usize found = EMPTY;
    if (!state_.compare_exchange_strong(found, PARKED, std::memory_order_seq_cst)) {
        consume_notification<inconsistent_park>(state_, found);
        return;
    }
    for (;;) {
        guard = cvar_.wait(static_cast<decltype(guard)&&>(guard)).unwrap();
        usize expected = NOTIFIED;
        if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst)) return;
        // A spurious wake-up: wait again.
    }
}

void Parker::park_timeout(time::Duration dur) {
    usize expected = NOTIFIED;
    if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst)) return;
    auto guard = lock_.lock().unwrap();
    usize found = EMPTY;
    if (!state_.compare_exchange_strong(found, PARKED, std::memory_order_seq_cst)) {
        consume_notification<inconsistent_park_timeout>(state_, found);
        return;
    }
    // One wait only; whether it timed out is told by the state below.
    auto waited = cvar_.wait_timeout(static_cast<decltype(guard)&&>(guard), dur).unwrap();
    const usize old = state_.exchange(EMPTY, std::memory_order_seq_cst);
    if (old != NOTIFIED && old != PARKED) [[unlikely]]
        inconsistent_park_timeout_value(old);
}

void Parker::unpark_slow(usize old) {
    if (old != PARKED) [[unlikely]]
        panicking::panic("inconsistent state in unpark");
    // The parked thread announced PARKED under the lock and releases it only
    // by waiting: once we hold it, the thread waits.
    { auto guard = lock_.lock().unwrap(); }
    cvar_.notify_one();
}

}  // namespace quon::sys_common::thread_parker

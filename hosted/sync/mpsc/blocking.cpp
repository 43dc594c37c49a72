/*
 * The shared `woken` flag decides whether a wait is over; parking only saves the waiter from
 * spinning, so both waits loop and recheck the flag after each return from park.
 */
#include "hosted/sync/mpsc/blocking.hpp"

namespace quon::sync::mpsc::blocking {

Tokens tokens() {
    Shared<detail::Inner> inner = Shared<detail::Inner>::make(thread::current());
    Shared<detail::Inner> other = inner.clone();
    return Tokens{WaitToken(static_cast<Shared<detail::Inner>&&>(inner)),
                  SignalToken(static_cast<Shared<detail::Inner>&&>(other))};
}

bool SignalToken::signal() const {
    bool expected = false;
    // The flag is set before the unpark: in the other order the waiter could wake, read false and
    // park again.
    if (!inner_->woken.compare_exchange_strong(expected, true, std::memory_order_seq_cst)) return false;
    inner_->thread.unpark();
    return true;
}

void WaitToken::wait() && {
    while (!inner_->woken.load(std::memory_order_seq_cst)) thread::park();
}

bool WaitToken::wait_max_until(time::Instant deadline) && {
    // The flag is tested before the clock, so a signal already made wins over a passed deadline.
    while (!inner_->woken.load(std::memory_order_seq_cst)) {
        const time::Instant now = time::Instant::now();
        if (now >= deadline) return false;
        thread::park_timeout(deadline.duration_since(now));
    }
    return true;
}

}  // namespace quon::sync::mpsc::blocking

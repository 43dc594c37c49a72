// Blocking tokens: a pair through which one thread parks until another
// wakes it. `tokens()` makes both on the thread that will wait; the
// `SignalToken` goes to the thread that will wake it.
//
// Both tokens share one record (the waiting thread's handle and a `woken`
// flag). The flag goes from false to true once; only the `signal` that
// changed it unparks the thread, so a token signalled twice wakes once.
#pragma once

#include <atomic>

#include "base/core/types.hpp"
#include "hosted/sync/shared.hpp"
#include "hosted/thread/thread.hpp"
#include "hosted/time/instant.hpp"

namespace quon::sync::mpsc::blocking {

namespace detail {

struct Inner {
    explicit Inner(thread::Thread&& t) : thread(static_cast<thread::Thread&&>(t)) {}
    thread::Thread thread;
    std::atomic<bool> woken{false};
};

}  // namespace detail

struct Tokens;

class SignalToken {
public:
    // Wakes the waiting thread. True when this call did so; false when the
    // token was signalled before (nobody is unparked then).
    bool signal() const;

    [[nodiscard]] SignalToken clone() const { return SignalToken(inner_.clone()); }

private:
    friend Tokens tokens();
    explicit SignalToken(Shared<detail::Inner>&& inner) : inner_(static_cast<Shared<detail::Inner>&&>(inner)) {}
    Shared<detail::Inner> inner_;
};

class WaitToken {
public:
    // Parks the calling thread (the one that made the tokens) until signalled.
    void wait() &&;
    // As `wait`, giving up at `deadline`: true when signalled, false when the
    // deadline came first (at once for a deadline already past).
    [[nodiscard]] bool wait_max_until(time::Instant deadline) &&;

private:
    friend Tokens tokens();
    explicit WaitToken(Shared<detail::Inner>&& inner) : inner_(static_cast<Shared<detail::Inner>&&>(inner)) {}
    Shared<detail::Inner> inner_;
};

struct Tokens {
    WaitToken wait;
    SignalToken signal;
};

// A fresh pair for the calling thread. Panics with "use of
// lode::thread::current() is not possible after the thread's local data has
// been destroyed" once the thread's local data is gone.
[[nodiscard]] Tokens tokens();

}  // namespace quon::sync::mpsc::blocking

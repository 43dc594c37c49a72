// `Once`: runs an initialiser exactly once, however many threads ask.
//
// The whole state is one word, `state_and_queue`. Its two low bits hold the
// state (INCOMPLETE, POISONED, RUNNING, COMPLETE); while RUNNING, the other
// bits hold the address of the most recently queued `Waiter`, a record on a
// waiting thread's stack that points to the one queued before it. The
// thread that runs the initialiser holds a `WaiterQueue` guard; when the
// guard ends it publishes the final state (COMPLETE, or POISONED after a
// panic, an exception or `OnceState::poison`) and unparks every waiter, the
// most recently queued first. No allocation, no platform object; a `Once`
// is constant-initialised.
//
// Orderings: every load that may see COMPLETE is an acquire, the
// compare-and-swap to RUNNING an acquire, queueing a waiter a release and
// the final exchange acquire-release; a waiter's `signaled` flag is set with
// release and read with acquire. So whatever the initialiser wrote is
// visible to every thread that returns from `call_once`.
#pragma once

#include <atomic>
#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "hosted/thread/thread.hpp"

namespace quon::sync {

class Once;

// What the initialiser of `call_once_force` is told, and may change.
class OnceState {
public:
    // Whether the `Once` was poisoned when this run began.
    [[nodiscard]] bool poisoned() const { return poisoned_; }
    // Leaves the `Once` poisoned when the initialiser returns.
    void poison();

    [[nodiscard]] usize set_state_on_drop_to() const { return set_state_on_drop_to_; }

private:
    friend class Once;
    OnceState(bool poisoned, usize state) : poisoned_(poisoned), set_state_on_drop_to_(state) {}

    bool poisoned_;
    usize set_state_on_drop_to_;
};

namespace once_detail {

inline constexpr usize INCOMPLETE = 0x0;
inline constexpr usize POISONED = 0x1;
inline constexpr usize RUNNING = 0x2;
inline constexpr usize COMPLETE = 0x3;
inline constexpr usize STATE_MASK = 0x3;

// One thread waiting for a running initialiser, on its own stack. Its
// natural alignment (that of a pointer) leaves the two low bits free.
struct Waiter {
    Option<thread::Thread> thread;  // taken by the waker
    usize next;                     // the waiter queued before this one, or 0
    std::atomic<bool> signaled;
};
static_assert(alignof(Waiter) >= 4, "the low bits of a waiter's address hold the state");

// A borrowed initialiser, called through one pointer.
struct InitRef {
    void* closure;
    void (*call)(void* closure, OnceState& state);
};

}  // namespace once_detail

class Once {
public:
    constexpr Once() : state_and_queue_(once_detail::INCOMPLETE) {}
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

    // Runs `f()` unless this `Once` has completed; other callers wait until
    // it has. Panics with "Once instance has previously been poisoned" when
    // an earlier initialiser failed.
    template <class F>
    [[gnu::always_inline]] void call_once(F&& f) {
        if (is_completed()) [[likely]]
            return;
        auto adapter = [&f](OnceState&) { static_cast<F&&>(f)(); };
        call_inner(false, erase(adapter));
    }

    // As `call_once`, but also runs on a poisoned `Once`: `f(state)`, where
    // `state.poisoned()` tells whether it was.
    template <class F>
    [[gnu::always_inline]] void call_once_force(F&& f) {
        if (is_completed()) [[likely]]
            return;
        auto adapter = [&f](OnceState& state) { static_cast<F&&>(f)(state); };
        call_inner(true, erase(adapter));
    }

    // Whether an initialiser has completed (and its effects are visible).
    [[nodiscard, gnu::always_inline]] bool is_completed() const {
        return state_and_queue_.load(std::memory_order_acquire) == once_detail::COMPLETE;
    }

private:
    friend struct OnceTestAccess;

    template <class A>
    static once_detail::InitRef erase(A& adapter) {
        return once_detail::InitRef{&adapter, [](void* c, OnceState& s) { (*static_cast<A*>(c))(s); }};
    }

    [[gnu::noinline]] void call_inner(bool ignore_poisoning, once_detail::InitRef init);

    std::atomic<usize> state_and_queue_;
};

}  // namespace quon::sync

namespace quon::fmt {

// "Once { .. }", padded.
template <>
struct Impl<sync::Once, Debug> {
    static Result fmt(const sync::Once&, Formatter& f);
};
// OnceState { poisoned: false, set_state_on_drop_to: 3 }
template <>
struct Impl<sync::OnceState, Debug> {
    static Result fmt(const sync::OnceState& s, Formatter& f);
};

}  // namespace quon::fmt

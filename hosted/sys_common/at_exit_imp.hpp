// The exit-callback queue: work that the library's own components register
// to run once when the process shuts down (the standard-output flush is the
// first such callable).
//
// Registration works from any thread at any time until the queue is shut
// down. The drain, `cleanup`, is run once by the one-time shutdown cleanup:
// it makes `ITERS` passes, each taking the current list out under the lock
// and running its callables in registration order with no lock held, so a
// callable may register further callables, which run in the next pass. The
// last pass leaves the sentinel `DONE` behind; from then on registration
// fails and the callable is destroyed unrun.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "heap/alloc/heap_object.hpp"
#include "heap/boxed/box.hpp"
#include "heap/vec/vec.hpp"

namespace quon::sys_common::at_exit_imp {

// One owned callable of the queue: run at most once, then destroyed.
class ExitCallable : public alloc::HeapObject {
public:
    virtual ~ExitCallable() = default;
    virtual void call() = 0;
};

using Queue = Vec<Box<ExitCallable>>;

// The number of passes the drain makes.
inline constexpr usize ITERS = 10;

// Queues `f`. True when queued; false when the queue is shut down, in which
// case `f` has been destroyed without being run.
[[nodiscard]] bool push(Box<ExitCallable> f);

// Drains the queue (see the top of this file). A second drain panics with
// "assertion failed: queue != DONE". A panic inside a callable is not caught:
// the rest of that pass's callables are destroyed unrun as the list is
// released.
void cleanup();

namespace detail {

template <class F>
class CallableOf final : public ExitCallable {
public:
    explicit CallableOf(F&& f) : f_(static_cast<F&&>(f)) {}
    void call() override { f_(); }

private:
    F f_;
};

}  // namespace detail

}  // namespace quon::sys_common::at_exit_imp

namespace quon::sys_common {

// Registers `f` (any callable taking nothing) to run at shutdown. True when
// it was queued; false (and `f` destroyed unrun) once the queue is shut down.
template <class F>
[[nodiscard]] bool at_exit(F&& f) {
    using Fn = std::decay_t<F>;
    return at_exit_imp::push(Box<at_exit_imp::detail::CallableOf<Fn>>::make(Fn(static_cast<F&&>(f))));
}

}  // namespace quon::sys_common

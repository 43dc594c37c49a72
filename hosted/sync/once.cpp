#include "hosted/sync/once.hpp"

#include "base/fmt/fmt.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"
#include "base/panicking/assert.hpp"

namespace quon::sync {

using namespace once_detail;

namespace {

// The running initialiser's guard. Ending it publishes
// `set_state_on_drop_to` and wakes every waiter; it also ends while an
// exception unwinds out of the initialiser, with POISONED.
class WaiterQueue {
public:
    explicit WaiterQueue(std::atomic<usize>& state_and_queue)
        : state_and_queue_(state_and_queue), set_state_on_drop_to_(POISONED) {}
    WaiterQueue(const WaiterQueue&) = delete;
    WaiterQueue& operator=(const WaiterQueue&) = delete;

    void set_state_on_drop_to(usize state) { set_state_on_drop_to_ = state; }

    ~WaiterQueue() noexcept(false) {
        const usize state = state_and_queue_.exchange(set_state_on_drop_to_, std::memory_order_acq_rel);
        assert_eq(state & STATE_MASK, RUNNING);
        Waiter* queue = reinterpret_cast<Waiter*>(state & ~STATE_MASK);
        while (queue != nullptr) {
            // The waiter may return, and its record vanish, as soon as
            // `signaled` is set: read everything needed first.
            Waiter* next = reinterpret_cast<Waiter*>(queue->next);
            thread::Thread thread = static_cast<Option<thread::Thread>&&>(queue->thread).unwrap();
            queue->signaled.store(true, std::memory_order_release);
            thread.unpark();
            queue = next;
        }
    }

private:
    std::atomic<usize>& state_and_queue_;
    usize set_state_on_drop_to_;
};

[[noreturn, gnu::cold, gnu::noinline]] void poisoned_once() {
    panicking::panic("Once instance has previously been poisoned");
}

// Queues the calling thread behind the running initialiser and parks until
// it is woken; returns at once when the state has left RUNNING meanwhile.
void wait(std::atomic<usize>& state_and_queue, usize current) {
    while ((current & STATE_MASK) == RUNNING) {
        Waiter node{Some(thread::current()), current & ~STATE_MASK, false};
        const usize me = reinterpret_cast<usize>(&node) | RUNNING;
        if (!state_and_queue.compare_exchange_strong(current, me, std::memory_order_release,
                                                     std::memory_order_relaxed))
            continue;  // `node` is dropped; `current` holds the value found
        // Woken spuriously, or by an unpark meant for something else: only
        // `signaled` says the guard is done with this record.
        while (!node.signaled.load(std::memory_order_acquire)) thread::park();
        return;
    }
}

}  // namespace

void OnceState::poison() { set_state_on_drop_to_ = POISONED; }

void Once::call_inner(bool ignore_poisoning, InitRef init) {
    usize state = state_and_queue_.load(std::memory_order_acquire);
    for (;;) {
        switch (state) {
            case COMPLETE:
                return;
            case POISONED:
                if (!ignore_poisoning) poisoned_once();
                [[fallthrough]];
            case INCOMPLETE: {
                if (!state_and_queue_.compare_exchange_strong(state, RUNNING, std::memory_order_acquire,
                                                              std::memory_order_acquire))
                    continue;  // retry with the value found
                WaiterQueue guard(state_and_queue_);
                OnceState once_state(state == POISONED, COMPLETE);
                init.call(init.closure, once_state);
                guard.set_state_on_drop_to(once_state.set_state_on_drop_to_);
                return;
            }
            default:
                if ((state & STATE_MASK) != RUNNING) [[unlikely]]
                    panicking::panic("assertion failed: state_and_queue & STATE_MASK == RUNNING");
                wait(state_and_queue_, state);
                state = state_and_queue_.load(std::memory_order_acquire);
        }
    }
}

}  // namespace quon::sync

namespace quon::fmt {

Result Impl<sync::Once, Debug>::fmt(const sync::Once&, Formatter& f) { return f.pad("Once { .. }"); }

Result Impl<sync::OnceState, Debug>::fmt(const sync::OnceState& s, Formatter& f) {
    return f.debug_struct("OnceState")
        .field("poisoned", s.poisoned())
        .field("set_state_on_drop_to", s.set_state_on_drop_to())
        .finish();
}

}  // namespace quon::fmt

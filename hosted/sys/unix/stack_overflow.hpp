// Turning a stack overflow into a clear message.
//
// A thread that runs off the end of its stack touches its guard page and
// receives SIGSEGV or SIGBUS. `init` installs `signal_handler` for both
// signals (only where the action is still the default: a handler someone
// else installed stays), and every thread the library runs gets a small
// alternate signal stack through `make_handler`, since its own stack is
// exhausted when the handler must run. When the fault address lies in the
// thread's recorded guard range, the handler prints which thread overflowed
// and ends the process with the fatal runtime error "stack overflow"; any
// other fault gets the signal's default action.
//
// Start-up order for the main thread: `guard::init`, `init`, then the
// thread's record with the guard range.
#pragma once

#include <signal.h>

#include "base/core/types.hpp"

namespace quon::sys::unix::stack_overflow {

// Size of each alternate signal stack. A fixed number: the C library's
// SIGSTKSZ is a run-time value here.
inline constexpr usize SIGSTKSZ_BYTES = 131072;

// Owns the alternate signal stack of the thread that made it, if it made
// one; dropping it disables and unmaps that stack. Drop it on the same
// thread.
class [[nodiscard]] Handler {
public:
    // A handler that owns no stack.
    Handler() : data_(nullptr) {}
    Handler(Handler&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    Handler& operator=(Handler&&) = delete;
    Handler(const Handler&) = delete;
    ~Handler();

    // The usable base of the stack (just above its guard page), or null.
    [[nodiscard]] void* data() const { return data_; }

private:
    friend Handler make_handler();
    friend void init();
    explicit Handler(void* data) : data_(data) {}

    void* data_;
};

// Installs the handler for SIGSEGV and SIGBUS where their action is the
// default, and gives the calling (main) thread its alternate stack, kept
// until `cleanup`. Call once during start-up, before other threads exist.
void init();

// Gives the calling thread an alternate signal stack: one mapping of a page
// plus SIGSTKSZ_BYTES whose first page is inaccessible. Owns nothing when
// `init` installed no handler or when the thread already has an alternate
// stack, which is never replaced. Panics with "failed to allocate an
// alternative stack" or "failed to set up alternative stack guard page".
Handler make_handler();

// Releases the main thread's alternate stack made by `init`; part of the
// process cleanup. Later calls do nothing.
void cleanup();

// The installed action for SIGSEGV and SIGBUS. Runs on the alternate stack.
// It reads the thread's guard range without creating its record, so a
// fault on a thread without one (or in the middle of `malloc`) cannot
// deadlock here.
extern "C" void signal_handler(int signum, siginfo_t* info, void* context);

}  // namespace quon::sys::unix::stack_overflow

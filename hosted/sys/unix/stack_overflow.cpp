#include "hosted/sys/unix/stack_overflow.hpp"

#include <string.h>
#include <sys/mman.h>

#include <atomic>

#include "base/fmt/fmt.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/sys/unix/calls/mman.hpp"
#include "hosted/sys/unix/calls/signal.hpp"
#include "hosted/sys_common/report_overflow.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/sys_common/util.hpp"

namespace quon::sys::unix::stack_overflow {

namespace {

// Set when `init` installed the handler for at least one of the signals;
// only then do threads need an alternate stack.
constinit std::atomic<bool> NEED_ALTSTACK{false};
// The main thread's alternate stack (its usable base), or null.
constinit std::atomic<void*> MAIN_ALTSTACK{nullptr};

[[noreturn, gnu::cold, gnu::noinline]] void fail(str message) { panicking::panic(message); }

// Maps, guards and installs a fresh alternate stack; returns its usable base.
[[gnu::cold, gnu::noinline]] void* get_stack() {
    const usize page = unix::page_size();
    void* const mapping =
        unix::mmap(nullptr, page + SIGSTKSZ_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) fail("failed to allocate an alternative stack");
    if (unix::mprotect(mapping, page, PROT_NONE) != 0) {
        (void)unix::munmap(mapping, page + SIGSTKSZ_BYTES);
        fail("failed to set up alternative stack guard page");
    }
    void* const base = static_cast<u8*>(mapping) + page;
    stack_t stack;
    memset(&stack, 0, sizeof stack);
    stack.ss_sp = base;
    stack.ss_size = SIGSTKSZ_BYTES;
    stack.ss_flags = 0;
    (void)unix::sigaltstack(&stack, nullptr);
    return base;
}

void drop_stack(void* base) {
    stack_t stack;
    memset(&stack, 0, sizeof stack);
    stack.ss_sp = nullptr;
    stack.ss_size = SIGSTKSZ_BYTES;
    stack.ss_flags = SS_DISABLE;
    (void)unix::sigaltstack(&stack, nullptr);
    const usize page = unix::page_size();
    (void)unix::munmap(static_cast<u8*>(base) - page, page + SIGSTKSZ_BYTES);
}

}  // namespace

Handler::~Handler() {
    if (data_ != nullptr) drop_stack(data_);
}

void init() {
    for (const int signum : {SIGSEGV, SIGBUS}) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        (void)unix::sigaction(signum, nullptr, &action);
        if (action.sa_handler != SIG_DFL) continue;  // someone else's: leave it
        // The mask that was read stays.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        action.sa_sigaction = &signal_handler;
        (void)unix::sigaction(signum, &action, nullptr);
        NEED_ALTSTACK.store(true, std::memory_order_relaxed);
    }
    Handler main = make_handler();
    MAIN_ALTSTACK.store(main.data_, std::memory_order_relaxed);
    main.data_ = nullptr;  // kept until `cleanup`
}

Handler make_handler() {
    if (!NEED_ALTSTACK.load(std::memory_order_relaxed)) return Handler();
    stack_t current;
    memset(&current, 0, sizeof current);
    (void)unix::sigaltstack(nullptr, &current);
    if ((current.ss_flags & SS_DISABLE) == 0) return Handler();  // the thread has one already
    return Handler(get_stack());
}

void cleanup() {
    void* const base = MAIN_ALTSTACK.exchange(nullptr, std::memory_order_relaxed);
    if (base != nullptr) drop_stack(base);
}

extern "C" void signal_handler(int signum, siginfo_t* info, void*) {
    const Option<thread::guard::Guard> guard = sys_common::thread_info::stack_guard_if_present();
    const usize address = reinterpret_cast<usize>(info->si_addr);
    if (guard.is_some() && guard.value().start <= address && address < guard.value().end) {
        sys_common::report_overflow();
        sys_common::util::abort(fmt::format_args<"stack overflow">());
    }
    // Not an overflow: restore the default action and return. The faulting
    // instruction runs again and the signal ends the process as usual.
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    (void)unix::sigaction(signum, &action, nullptr);
}

}  // namespace quon::sys::unix::stack_overflow

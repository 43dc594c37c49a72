#include "hosted/sys/unix/thread_guard.hpp"

#include <errno.h>
#include <pthread.h>

#include "base/panicking/entry.hpp"
#include "hosted/sys/unix/calls/mman.hpp"
#include "hosted/sys/unix/calls/thread.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/compat/pthread_stack_np.hpp"

namespace quon::sys::unix::thread::guard {

constinit std::atomic<usize> PAGE_SIZE{0};

namespace {

// The lowest address of the calling thread's stack.
usize stack_bottom() {
    const pthread_t self = unix::pthread_self();
    return reinterpret_cast<usize>(compat::pthread_get_stackaddr_np(self)) - compat::pthread_get_stacksize_np(self);
}

// With no stack limit the platform reports a stack that reaches down to the
// next mapping (the heap, typically): no address there is the end of the
// stack, and a page placed at it guards nothing.
bool stack_is_unlimited() {
    rlimit limit;
    return unix::getrlimit_stack(&limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

[[noreturn, gnu::cold, gnu::noinline]] void fail(str message) { panicking::panic(message); }

}  // namespace

Option<Guard> init() {
    const usize page = unix::page_size();
    PAGE_SIZE.store(page, std::memory_order_relaxed);
    if (page == 0) [[unlikely]]
        fail("assertion failed: page_size != 0");
    if (stack_is_unlimited()) return None;

    const usize bottom = (stack_bottom() + page - 1) & ~(page - 1);
    void* const wanted = reinterpret_cast<void*>(bottom);
    // Mapped readable first and protected after: some systems refuse to make
    // a mapping less restricted later. The mapping never replaces one that
    // is already there: that memory belongs to someone else.
    void* const got = unix::mmap(wanted, page, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) {
        if (*compat::__error() == EEXIST) return None;
        fail("failed to allocate a guard page");
    }
    if (got != wanted) [[unlikely]] {
        // A system that takes the no-replace flag as a mere hint put the page
        // elsewhere: the wanted one is taken.
        (void)unix::munmap(got, page);
        return None;
    }
    if (unix::mprotect(wanted, page, PROT_NONE) != 0) [[unlikely]]
        fail("failed to protect the guard page");
    return Some(Guard{bottom, bottom + page});
}

Option<Guard> current() {
    const usize bottom = stack_bottom();
    return Some(Guard{bottom - PAGE_SIZE.load(std::memory_order_relaxed), bottom});
}

}  // namespace quon::sys::unix::thread::guard

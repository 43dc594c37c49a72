#include "hosted/sys_common/thread_info.hpp"

#include "base/fmt/fmt.hpp"
#include "base/panicking/assert.hpp"
#include "hosted/sys/unix/thread.hpp"
#include "hosted/thread/local.hpp"
#include "hosted/thread/ref_cell.hpp"

namespace quon::sys_common::thread_info {

namespace {

struct ThreadInfo {
    Option<Guard> stack_guard;
    thread::Thread thread;
};

using Slot = cell::RefCell<Option<ThreadInfo>>;

QUON_THREAD_LOCAL(Slot, THREAD_INFO, Slot());

// The handle a thread the library did not start gets on first use: unnamed,
// except for the process's initial thread, which is "main" even in a C++
// program that never runs the start-up routine.
thread::Thread first_use_handle() {
    if (sys::unix::thread::is_initial_thread()) return thread::Thread::new_(Some(String::from("main")));
    return thread::Thread::new_(None);
}

// Runs `f` on the calling thread's record, making one first when there is
// none; none once the thread-local is gone.
template <class R, class F>
Option<R> with_info(F f) {
    auto r = THREAD_INFO.try_with([&](Slot& c) -> R {
        if (c.borrow()->is_none()) {
            ThreadInfo fresh{None, first_use_handle()};
            *c.borrow_mut() = Some(static_cast<ThreadInfo&&>(fresh));
        }
        auto info = c.borrow();
        return f(info->unwrap());
    });
    if (r.is_err()) return None;
    return Some(static_cast<R&&>(r.value()));
}

}  // namespace

Option<thread::Thread> current_thread() {
    return with_info<thread::Thread>([](const ThreadInfo& info) { return info.thread.clone(); });
}

Option<Guard> stack_guard() {
    Option<Option<Guard>> r = with_info<Option<Guard>>([](const ThreadInfo& info) { return info.stack_guard; });
    if (r.is_none()) return None;
    return r.value();
}

Option<Guard> stack_guard_if_present() {
    auto& key = THREAD_INFO_QuonThreadLocal::key;
    if (!key.inner.is_present()) return None;
    auto borrowed = key.inner.value()->try_borrow();
    if (borrowed.is_err()) return None;
    const Option<ThreadInfo>& info = *borrowed.value();
    if (info.is_none()) return None;
    return info.value().stack_guard;
}

void set(Option<Guard> stack_guard, thread::Thread thread) {
    THREAD_INFO.with([&](Slot& c) {
        if (c.borrow()->is_some()) [[unlikely]]
            panicking::panic("assertion failed: c.borrow().is_none()");
        *c.borrow_mut() = Some(ThreadInfo{stack_guard, static_cast<thread::Thread&&>(thread)});
    });
}

}  // namespace quon::sys_common::thread_info

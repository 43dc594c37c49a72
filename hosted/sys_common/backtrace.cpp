/*
 * Answers whether a panic should print a backtrace, caching what the environment said in an
 * atomic, and hands out the process-wide lock while a thread-local flag tells a thread whether it
 * already holds it.
 */
#include "hosted/sys_common/backtrace.hpp"

#include "hosted/env/vars.hpp"
#include "hosted/ffi/os_str.hpp"

namespace quon::sys_common::backtrace {

constinit std::atomic<usize> ENABLED{0};

namespace {

constinit StaticMutex LOCK;

// Set while this thread holds `LOCK`. No destructor: readable to the end of
// the thread.
constinit thread_local bool HOLDS_LOCK [[gnu::tls_model("initial-exec")]] = false;

}  // namespace

QuonBacktrace quon_backtrace_env() {
    switch (ENABLED.load(std::memory_order_seq_cst)) {
        case 0:
            break;
        case 1:
            return QuonBacktrace::runtime_disabled();
        case 2:
            return QuonBacktrace::print(PrintFmt::Short);
        default:
            return QuonBacktrace::print(PrintFmt::Full);
    }
    const Option<ffi::OsString> value = env::var_os(ffi::OsStr("QUON_BACKTRACE"));
    QuonBacktrace setting = QuonBacktrace::print(PrintFmt::Short);
    usize cached = 2;
    if (value.is_none() || value.value().as_os_str() == "0") {
        setting = QuonBacktrace::runtime_disabled();
        cached = 1;
    } else if (value.value().as_os_str() == "full") {
        setting = QuonBacktrace::print(PrintFmt::Full);
        cached = 3;
    }
    // Threads racing through a first call may each get here and store their own reading, as no
    // lock is taken.
    ENABLED.store(cached, std::memory_order_seq_cst);
    return setting;
}

// `guard_` is initialised first, so the flag turns true with the mutex already owned.
LockGuard::LockGuard() : guard_(LOCK.lock()) { HOLDS_LOCK = true; }

// The body runs before `guard_` is destroyed, so the flag falls while the mutex is still held.
LockGuard::~LockGuard() { HOLDS_LOCK = false; }

LockGuard lock() { return LockGuard(); }

bool lock_held() { return HOLDS_LOCK; }

}  // namespace quon::sys_common::backtrace

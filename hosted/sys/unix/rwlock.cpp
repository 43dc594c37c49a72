#include "hosted/sys/unix/rwlock.hpp"

#include <cerrno>

#include "base/fmt/num.hpp"
#include "base/panicking/assert.hpp"
#include "base/panicking/entry.hpp"

namespace quon::sys::unix {

namespace detail {
thread_local constinit HeldReadLocks HELD_READ_LOCKS [[gnu::tls_model("initial-exec")]] = {};
}  // namespace detail

void RWLock::read_failed(int r) {
    if (r == EAGAIN) panicking::panic("rwlock maximum reader count exceeded");
    if (r == EDEADLK || (r == 0 && write_locked_)) {
        // A success while this thread holds the write lock took a read lock
        // on top of it; give that back, the write lock stays.
        if (r == 0) (void)unix::pthread_rwlock_unlock(&inner_);
        panicking::panic("rwlock read lock would result in deadlock");
    }
    // The lock was not taken: continuing would release a lock never held.
    assert_eq(r, 0);
    __builtin_unreachable();
}

void RWLock::write_failed(int r) {
    if (r == EDEADLK) panicking::panic("rwlock write lock would result in deadlock");
    assert_eq(r, 0);
    // Taken, but this thread already held it, or held a read lock the system
    // let it past.
    (void)unix::pthread_rwlock_unlock(&inner_);
    write_deadlock();
}

void RWLock::write_deadlock() { panicking::panic("rwlock write lock would result in deadlock"); }

}  // namespace quon::sys::unix

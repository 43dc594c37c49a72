// The platform reader-writer lock, over a POSIX rwlock, with the deadlock
// checks the POSIX calls leave out or leave undefined.
//
// A thread that asks for a lock it cannot get without waiting for itself
// panics instead of hanging: a read lock while it holds the write lock, a
// write lock while it holds the write lock or a read lock. The system detects
// the first two (EDEADLK); it does not detect the last (its write lock waits
// for the calling thread's own read lock forever), so each thread keeps a
// short record of the read locks it holds, consulted before every write lock.
//
// Guards must be released on the thread that took them: the record is the
// taking thread's, and the system itself requires it.
#pragma once

#include <pthread.h>

#include <atomic>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/pthread.hpp"

namespace quon::sys::unix {

static_assert(sizeof(pthread_rwlock_t) == 56, "pthread_rwlock_t is 56 bytes on this system");

namespace detail {

// The read locks the calling thread holds, in the order taken; the first
// CAPACITY of them are recorded, later ones while the record is full are
// not (their write-lock deadlock goes undetected).
//
// Invariant: for every lock, the record holds no more entries than the
// thread holds read locks on it. Taking a read lock adds at most one entry,
// releasing one removes one entry of that lock if there is one, so the
// record never names a lock the thread does not hold: the check gives no
// false alarm, whatever the overflow.
struct HeldReadLocks {
    static constexpr u32 CAPACITY = 8;
    const void* locks[CAPACITY];
    u32 len;
};
extern thread_local constinit HeldReadLocks HELD_READ_LOCKS [[gnu::tls_model("initial-exec")]];

[[gnu::always_inline]] inline void note_read_lock(const void* lock) {
    HeldReadLocks& held = HELD_READ_LOCKS;
    if (held.len < HeldReadLocks::CAPACITY) [[likely]]
        held.locks[held.len++] = lock;
}

// Removes the most recent entry of `lock`, if any; the last entry fills its
// place. Release in reverse order finds its entry at once.
[[gnu::always_inline]] inline void forget_read_lock(const void* lock) {
    HeldReadLocks& held = HELD_READ_LOCKS;
    for (u32 i = held.len; i-- > 0;) {
        if (held.locks[i] == lock) {
            held.locks[i] = held.locks[--held.len];
            return;
        }
    }
}

[[gnu::always_inline]] inline bool holds_read_lock(const void* lock) {
    const HeldReadLocks& held = HELD_READ_LOCKS;
    for (u32 i = 0; i < held.len; ++i)
        if (held.locks[i] == lock) return true;
    return false;
}

}  // namespace detail

class RWLock {
public:
    // The static initialiser value, no readers, not write-locked.
    constexpr RWLock() = default;
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    // Takes a read lock. Panics with "rwlock maximum reader count exceeded"
    // when the system refuses another reader, and with "rwlock read lock
    // would result in deadlock" when the calling thread holds the write lock
    // (the write lock stays held). Any other failure of the call panics with
    // the equality assertion on its code.
    [[gnu::always_inline]] void read() {
        const int r = unix::pthread_rwlock_rdlock(&inner_);
        // `write_locked_` is read only with the lock held: no writer but the
        // calling thread can be inside then.
        if (r != 0 || write_locked_) [[unlikely]]
            read_failed(r);
        num_readers_.fetch_add(1, std::memory_order_relaxed);
        detail::note_read_lock(this);
    }

    // Takes a read lock if that needs no waiting.
    [[nodiscard]] bool try_read() {
        if (sys::unix::pthread_rwlock_tryrdlock(&inner_) != 0) return false;
        if (write_locked_) [[unlikely]] {
            (void)unix::pthread_rwlock_unlock(&inner_);
            return false;
        }
        num_readers_.fetch_add(1, std::memory_order_relaxed);
        detail::note_read_lock(this);
        return true;
    }

    // Takes the write lock. Panics with "rwlock write lock would result in
    // deadlock" when the calling thread holds the write lock or a read lock
    // (checked before the call, which would otherwise never return); any
    // other failure of the call panics with the equality assertion.
    [[gnu::always_inline]] void write() {
        if (detail::holds_read_lock(this)) [[unlikely]]
            write_deadlock();
        const int r = unix::pthread_rwlock_wrlock(&inner_);
        if (r != 0 || write_locked_ || num_readers_.load(std::memory_order_relaxed) != 0) [[unlikely]]
            write_failed(r);
        write_locked_ = true;
    }

    // Takes the write lock if that needs no waiting.
    [[nodiscard]] bool try_write() {
        if (sys::unix::pthread_rwlock_trywrlock(&inner_) != 0) return false;
        if (write_locked_ || num_readers_.load(std::memory_order_relaxed) != 0) [[unlikely]] {
            (void)unix::pthread_rwlock_unlock(&inner_);
            return false;
        }
        write_locked_ = true;
        return true;
    }

    [[gnu::always_inline]] void read_unlock() {
        detail::forget_read_lock(this);
        num_readers_.fetch_sub(1, std::memory_order_relaxed);
        (void)unix::pthread_rwlock_unlock(&inner_);
    }
    [[gnu::always_inline]] void write_unlock() {
        write_locked_ = false;
        (void)unix::pthread_rwlock_unlock(&inner_);
    }

    // Unlocked, and not used again afterwards.
    void destroy() { (void)unix::pthread_rwlock_destroy(&inner_); }

private:
    // The call's result `r` was not a plain success: panics with the message
    // that fits. Unlocks first when the call did take the lock.
    [[noreturn, gnu::cold, gnu::noinline]] void read_failed(int r);
    [[noreturn, gnu::cold, gnu::noinline]] void write_failed(int r);
    [[noreturn, gnu::cold, gnu::noinline]] static void write_deadlock();

    pthread_rwlock_t inner_ = PTHREAD_RWLOCK_INITIALIZER;
    // Read locks held through this object, by all threads. A successful
    // write lock sees 0 here unless the system let the writer past its own
    // read lock.
    std::atomic<u64> num_readers_{0};
    // True while the write lock is held; touched only by the thread holding
    // the lock.
    bool write_locked_ = false;
};

}  // namespace quon::sys::unix

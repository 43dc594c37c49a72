// `RwLock<T>`: a value that many threads may read at once, or one thread may
// write, through the guards that `read` and `write` return.
//
// Like `Mutex<T>`, the lock works through a const reference and poisons
// when a writer panics while holding it (a reader that panics does not
// poison: it cannot have left the value half-changed). Asking for a lock
// this thread already holds in a conflicting way panics instead of waiting
// forever ("rwlock read lock would result in deadlock", "rwlock write lock
// would result in deadlock"). Guards must end on the thread that took them.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "hosted/sync/poison.hpp"
#include "hosted/sys_common/poison.hpp"
#include "hosted/sys_common/rwlock.hpp"

namespace quon::sync {

template <class T>
class RwLock;

// Shared access; releases the read lock when it ends.
template <class T>
class [[nodiscard]] RwLockReadGuard {
public:
    RwLockReadGuard(RwLockReadGuard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    // Releases this guard's read lock, then takes over `other`'s.
    RwLockReadGuard& operator=(RwLockReadGuard&& other) noexcept {
        if (this != &other) {
            release();
            lock_ = other.lock_;
            other.lock_ = nullptr;
        }
        return *this;
    }
    ~RwLockReadGuard() { release(); }

    const T& operator*() const { return lock_->data_; }
    const T* operator->() const { return &lock_->data_; }

private:
    friend class RwLock<T>;
    explicit RwLockReadGuard(const RwLock<T>& lock) : lock_(&lock) {}

    [[gnu::always_inline]] void release() {
        if (lock_ != nullptr) lock_->inner_.read_unlock();
    }

    const RwLock<T>* lock_;  // null only when moved from
};

// Exclusive access; poisons as a mutex guard does, then releases the write
// lock when it ends.
template <class T>
class [[nodiscard]] RwLockWriteGuard {
public:
    RwLockWriteGuard(RwLockWriteGuard&& other) noexcept : lock_(other.lock_), poison_(other.poison_) {
        other.lock_ = nullptr;
    }
    // Releases this guard's write lock, then takes over `other`'s.
    RwLockWriteGuard& operator=(RwLockWriteGuard&& other) noexcept {
        if (this != &other) {
            release();
            lock_ = other.lock_;
            poison_ = other.poison_;
            other.lock_ = nullptr;
        }
        return *this;
    }
    ~RwLockWriteGuard() { release(); }

    T& operator*() const { return lock_->data_; }
    T* operator->() const { return &lock_->data_; }

private:
    friend class RwLock<T>;
    RwLockWriteGuard(const RwLock<T>& lock, sys_common::poison::Guard poison) : lock_(&lock), poison_(poison) {}

    [[gnu::always_inline]] void release() {
        if (lock_ != nullptr) {
            lock_->poison_.done(poison_);
            lock_->inner_.write_unlock();
        }
    }

    const RwLock<T>* lock_;  // null only when moved from
    sys_common::poison::Guard poison_;
};

template <class T>
class RwLock {
public:
    // An unlocked, unpoisoned lock holding T(args...).
    template <class... Args>
    explicit RwLock(Args&&... args) : data_(static_cast<Args&&>(args)...) {}
    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;
    // No guard outlives the lock.
    ~RwLock() = default;

    // Blocks until a read lock is held; the guard, inside a `PoisonError`
    // when the lock is poisoned. Panics when this thread holds the write lock.
    [[gnu::always_inline]] LockResult<RwLockReadGuard<T>> read() const {
        inner_.read();
        return read_acquired();
    }
    // Takes a read lock if no writer holds or waits for the lock.
    TryLockResult<RwLockReadGuard<T>> try_read() const {
        if (!inner_.try_read()) return Err(TryLockError<RwLockReadGuard<T>>::would_block());
        return to_try(read_acquired());
    }

    // Blocks until the write lock is held; the guard, inside a `PoisonError`
    // when the lock is poisoned. Panics when this thread holds the lock.
    [[gnu::always_inline]] LockResult<RwLockWriteGuard<T>> write() const {
        inner_.write();
        return write_acquired();
    }
    // Takes the write lock if it is free.
    TryLockResult<RwLockWriteGuard<T>> try_write() const {
        if (!inner_.try_write()) return Err(TryLockError<RwLockWriteGuard<T>>::would_block());
        return to_try(write_acquired());
    }

    [[nodiscard]] bool is_poisoned() const { return poison_.get(); }

    // The value, moved out; inside a `PoisonError` when poisoned.
    [[nodiscard]] LockResult<T> into_inner() && {
        if (poison_.get()) return Err(PoisonError<T>(static_cast<T&&>(data_)));
        return Ok(static_cast<T&&>(data_));
    }
    // The value itself, with no locking (exclusive reference to the lock).
    [[nodiscard]] LockResult<T*> get_mut() {
        if (poison_.get()) return Err(PoisonError<T*>(&data_));
        return Ok(&data_);
    }

private:
    friend class RwLockReadGuard<T>;
    friend class RwLockWriteGuard<T>;

    [[gnu::always_inline]] LockResult<RwLockReadGuard<T>> read_acquired() const {
        return sys_common::poison::map_result(poison_.borrow(),
                                              [this](sys_common::poison::Guard) { return RwLockReadGuard<T>(*this); });
    }
    [[gnu::always_inline]] LockResult<RwLockWriteGuard<T>> write_acquired() const {
        return sys_common::poison::map_result(
            poison_.borrow(), [this](sys_common::poison::Guard poison) { return RwLockWriteGuard<T>(*this, poison); });
    }
    template <class G>
    static TryLockResult<G> to_try(LockResult<G>&& taken) {
        if (taken.is_ok()) return Ok(static_cast<G&&>(taken.value()));
        return Err(TryLockError<G>(static_cast<PoisonError<G>&&>(taken.error())));
    }

    mutable sys_common::MovableRWLock inner_;
    mutable sys_common::poison::Flag poison_;
    mutable T data_;
};

}  // namespace quon::sync

namespace quon::fmt {

// RwLock { data: 5, poisoned: false }; the data shows as <locked> when a
// read lock cannot be had without waiting.
template <class T>
struct Impl<sync::RwLock<T>, Debug> {
    static Result fmt(const sync::RwLock<T>& l, Formatter& f) {
        return detail::debug_lock(f, "RwLock", l.try_read(), l.is_poisoned());
    }
};

template <class T, class Interface>
    requires Implements<T, Interface>
struct Impl<sync::RwLockReadGuard<T>, Interface> {
    static Result fmt(const sync::RwLockReadGuard<T>& g, Formatter& f) { return Impl<T, Interface>::fmt(*g, f); }
};
template <class T, class Interface>
    requires Implements<T, Interface>
struct Impl<sync::RwLockWriteGuard<T>, Interface> {
    static Result fmt(const sync::RwLockWriteGuard<T>& g, Formatter& f) { return Impl<T, Interface>::fmt(*g, f); }
};

}  // namespace quon::fmt

// `Mutex<T>`: a value that one thread at a time may reach, through the
// `MutexGuard` that `lock` returns.
//
// The mutex is an interior-mutability cell: locking works through a const
// reference, which is how threads share it. The guard gives the value's
// mutable reference and releases the lock when it ends, also while an
// exception unwinds through its scope.
//
// Poisoning: a guard released while its thread panics, where the thread was
// not yet panicking when it took the lock, marks the mutex poisoned for good.
// Every later `lock` still takes the lock, and returns the guard inside a
// `PoisonError`; `into_inner` turns that back into the guard for a caller
// that knows the value is still sound.
//
// The mutex is normal (not recursive): a thread that locks a mutex it holds
// waits for itself forever.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "hosted/sync/poison.hpp"
#include "hosted/sys_common/mutex.hpp"
#include "hosted/sys_common/poison.hpp"

namespace quon::sync {

template <class T>
class Mutex;
class Condvar;

template <class T>
class [[nodiscard]] MutexGuard {
public:
    MutexGuard(MutexGuard&& other) noexcept : lock_(other.lock_), poison_(other.poison_) { other.lock_ = nullptr; }
    // Releases the lock this guard holds, then takes over `other`'s: the
    // `guard = cv.wait(move(guard)).unwrap()` of a wait loop.
    MutexGuard& operator=(MutexGuard&& other) noexcept {
        if (this != &other) {
            release();
            lock_ = other.lock_;
            poison_ = other.poison_;
            other.lock_ = nullptr;
        }
        return *this;
    }
    ~MutexGuard() { release(); }

    T& operator*() const { return lock_->data_; }
    T* operator->() const { return &lock_->data_; }

private:
    friend class Mutex<T>;
    friend class Condvar;

    MutexGuard(const Mutex<T>& lock, sys_common::poison::Guard poison) : lock_(&lock), poison_(poison) {}

    // Poisons the mutex if this thread began panicking while holding it,
    // then unlocks. A moved-from guard does nothing.
    void release() {
        if (lock_ != nullptr) {
            lock_->poison_.done(poison_);
            lock_->inner_.raw_unlock();
        }
    }

    // Called with the lock just taken: the guard, inside a `PoisonError`
    // when the mutex is poisoned.
    [[gnu::always_inline]] static LockResult<MutexGuard> acquired(const Mutex<T>& lock) {
        return sys_common::poison::map_result(lock.poison_.borrow(), [&lock](sys_common::poison::Guard poison) {
            return MutexGuard(lock, poison);
        });
    }

    const Mutex<T>* lock_;  // null only when moved from
    sys_common::poison::Guard poison_;
};

template <class T>
class Mutex {
public:
    // An unlocked, unpoisoned mutex holding T(args...).
    template <class... Args>
    explicit Mutex(Args&&... args) : data_(static_cast<Args&&>(args)...) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    // No guard outlives the mutex.
    ~Mutex() = default;

    // Blocks until the lock is held. Ok(guard), or Err(PoisonError(guard))
    // when the mutex is poisoned; the lock is held either way.
    [[gnu::always_inline]] LockResult<MutexGuard<T>> lock() const {
        inner_.raw_lock();
        return MutexGuard<T>::acquired(*this);
    }

    // Takes the lock if it is free: Ok(guard); Err(Poisoned(guard)) when
    // taken but poisoned; Err(WouldBlock) when held elsewhere (also by this
    // thread).
    TryLockResult<MutexGuard<T>> try_lock() const {
        if (!inner_.try_lock()) return Err(TryLockError<MutexGuard<T>>::would_block());
        LockResult<MutexGuard<T>> taken = MutexGuard<T>::acquired(*this);
        if (taken.is_ok()) return Ok(static_cast<MutexGuard<T>&&>(taken.value()));
        return Err(TryLockError<MutexGuard<T>>(static_cast<PoisonError<MutexGuard<T>>&&>(taken.error())));
    }

    [[nodiscard]] bool is_poisoned() const { return poison_.get(); }

    // The value, moved out; inside a `PoisonError` when poisoned.
    [[nodiscard]] LockResult<T> into_inner() && {
        if (poison_.get()) return Err(PoisonError<T>(static_cast<T&&>(data_)));
        return Ok(static_cast<T&&>(data_));
    }

    // The value itself, with no locking: the caller's exclusive reference to
    // the mutex rules out any guard.
    [[nodiscard]] LockResult<T*> get_mut() {
        if (poison_.get()) return Err(PoisonError<T*>(&data_));
        return Ok(&data_);
    }

private:
    friend class MutexGuard<T>;
    friend class Condvar;

    mutable sys_common::MovableMutex inner_;
    mutable sys_common::poison::Flag poison_;
    mutable T data_;
};

}  // namespace quon::sync

namespace quon::fmt {

// Mutex { data: 5, poisoned: false }; the data shows as <locked> when the
// mutex is held (by any thread, this one included).
template <class T>
struct Impl<sync::Mutex<T>, Debug> {
    static Result fmt(const sync::Mutex<T>& m, Formatter& f) {
        return detail::debug_lock(f, "Mutex", m.try_lock(), m.is_poisoned());
    }
};

// A guard formats as the value it guards.
template <class T, class Interface>
    requires Implements<T, Interface>
struct Impl<sync::MutexGuard<T>, Interface> {
    static Result fmt(const sync::MutexGuard<T>& g, Formatter& f) { return Impl<T, Interface>::fmt(*g, f); }
};

}  // namespace quon::fmt

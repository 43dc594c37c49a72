// `ReentrantMutex<T>`: a recursive platform mutex guarding a value that its
// holder may only read. The holder can lock it again while holding it (the
// standard output and error streams rely on that: a print may print).
//
// There is no poisoning. The mutex is initialised at its final address by the
// constructor; the object never moves.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "hosted/sys/unix/mutex.hpp"

namespace quon::sys_common {

template <class T>
class ReentrantMutex;

// Holds one level of the lock; releases it when it ends. Gives shared access
// to the value only, since an outer level of the same thread may be reading
// it at the same time.
template <class T>
class [[nodiscard]] ReentrantMutexGuard {
public:
    ReentrantMutexGuard(ReentrantMutexGuard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    ReentrantMutexGuard& operator=(ReentrantMutexGuard&&) = delete;
    ~ReentrantMutexGuard() {
        if (lock_ != nullptr) lock_->mutex_.unlock();
    }

    const T& operator*() const { return lock_->data_; }
    const T* operator->() const { return &lock_->data_; }

private:
    friend class ReentrantMutex<T>;
    explicit ReentrantMutexGuard(const ReentrantMutex<T>& lock) : lock_(&lock) {}

    const ReentrantMutex<T>* lock_;  // null only when moved from
};

template <class T>
class ReentrantMutex {
public:
    // Panics when the system fails to initialise the recursive mutex.
    template <class... Args>
    explicit ReentrantMutex(Args&&... args) : data_(static_cast<Args&&>(args)...) {
        mutex_.init();
    }
    ReentrantMutex(const ReentrantMutex&) = delete;
    ReentrantMutex& operator=(const ReentrantMutex&) = delete;
    // No thread holds it by then.
    ~ReentrantMutex() { mutex_.destroy(); }

    // Blocks until this thread holds the lock (at once when it holds it
    // already).
    [[gnu::always_inline]] ReentrantMutexGuard<T> lock() const {
        mutex_.lock();
        return ReentrantMutexGuard<T>(*this);
    }
    // The guard, when the lock is free or held by this thread already.
    Option<ReentrantMutexGuard<T>> try_lock() const {
        if (!mutex_.try_lock()) return None;
        return Some(ReentrantMutexGuard<T>(*this));
    }

private:
    friend class ReentrantMutexGuard<T>;

    mutable sys::unix::ReentrantMutex mutex_;
    T data_;
};

}  // namespace quon::sys_common
